#pragma once

#include <QFileDialog>
#include <QStringList>

// Qt's own file dialog choosing files and folders at once, which the platform dialogs cannot.
// Rows selected in the list go as they are, folders included, however the dialog is accepted;
// a name typed into the name field follows the dialog's own rules (a folder is entered, a
// missing name is reported).
class FilesOrFoldersDialog : public QFileDialog {
    Q_OBJECT

public:
    FilesOrFoldersDialog(QWidget* parent, const QString& title);

    // What the dialog was accepted with, sorted; empty until then.
    const QStringList& chosen() const { return m_chosen; }

    void accept() override;

private:
    QStringList m_chosen;
};
