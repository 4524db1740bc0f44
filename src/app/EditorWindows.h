#pragma once

#include "service/RemoteFile.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;
class SFTPBrowser;

// The editor windows of one browser model: one top-level window per file value, each showing a
// fresh editor for that file, opened whole on the main window's screen and over it. Opening a
// value that already has a window brings that window forward instead; a save that gives the
// listed file a new value takes its window along. A window with unsaved changes asks before it
// closes.
class EditorWindows : public QObject {
    Q_OBJECT

public:
    explicit EditorWindows(SFTPBrowser& browser, QWidget* mainWindow = nullptr,
                           QObject* parent = nullptr);
    // Deletes the windows still open.
    ~EditorWindows() override;

    // The window for `file`, made and shown when there is none yet, and raised and activated.
    QWidget* open(const RemoteFile& file);
    QWidget* windowFor(const RemoteFile& file) const;
    int count() const { return m_windows.size(); }
    // Closes every window; false when one asks first, whose answer comes through windowClosed()
    // or closeCancelled().
    bool closeAll();

signals:
    void windowClosed();
    void closeCancelled();

private:
    void place(QWidget* window) const;
    void follow(const RemoteFile& before, const RemoteFile& after);
    void forget(QObject* window);

    SFTPBrowser& m_browser;
    QPointer<QWidget> m_mainWindow;
    QHash<RemoteFile, QPointer<QWidget>> m_windows;
};
