#pragma once

#include "UpdaterController.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>

// The "Check for Updates…" menu command: enabled while the updater can check, starts a check
// when triggered, and tells the result in a dialog over the window it was given.
class CheckForUpdatesView : public QAction {
    Q_OBJECT

public:
    // `window` parents the action and the dialogs. Either of the two may go first.
    CheckForUpdatesView(UpdaterController* updater, QWidget* window);

    // The dialog of the last result while it is open (opened window-modal, never blocking).
    QMessageBox* dialog() const { return m_dialog; }

signals:
    // A result's dialog is open.
    void presented(QMessageBox* dialog);

protected:
    // Shows the result; a newer result replaces an older dialog still open.
    virtual void present(const UpdaterController::CheckResult& result);

private:
    QPointer<UpdaterController> m_updater;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_dialog;
};
