#pragma once

#include <QObject>
#include <memory>

class CheckForUpdatesView;
class ContentView;
class EditorWindows;
class LinkOpener;
class QMainWindow;
class SFTPBrowser;
class ServerStore;
class UpdaterController;

// The application: the update controller, the one browser model shared by every window, the
// saved-server store, the main window with its menus, and the editor windows. The main window
// comes back where it was closed, when that is still on a screen. The preview folder is emptied
// when it starts and again when the application quits.
class VorrelApp : public QObject {
    Q_OBJECT

public:
    explicit VorrelApp(QObject* parent = nullptr);
    ~VorrelApp() override;

    UpdaterController& updater() const { return *m_updater; }
    SFTPBrowser& browser() const { return *m_browser; }
    ServerStore& store() const { return *m_store; }
    QMainWindow& mainWindow() const { return *m_mainWindow; }
    ContentView& contentView() const { return *m_content; }
    EditorWindows& editorWindows() const { return *m_editors; }
    // Brings the main window forward, opening the sftp:// address `url` when there is one.
    void open(const QString& url);
    // Closes the editor windows, each with unsaved changes asking first, then the main window,
    // the last one, which ends the application. An editor the user keeps open stops it.
    void quit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeMainWindow();
    void buildMenus();
    void showAbout();
    void continueQuitting();

    std::unique_ptr<UpdaterController> m_updater;
    std::unique_ptr<SFTPBrowser> m_browser;
    std::unique_ptr<ServerStore> m_store;
    std::unique_ptr<QMainWindow> m_mainWindow;
    ContentView* m_content = nullptr;
    std::unique_ptr<EditorWindows> m_editors;
    LinkOpener* m_links = nullptr;
    bool m_quitting = false;
};
