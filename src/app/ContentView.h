#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class BrowserView;
class ConnectionLauncherView;
class FileChooser;
class QStackedLayout;
class RemoteFile;
class SFTPBrowser;
class ServerStore;

// The main window's content: the saved-server launcher while not connected, the browser window
// while connected. Each switch makes the other side afresh, so a disconnect comes back to a
// launcher with nothing selected and a new connection to an empty selection.
class ContentView : public QWidget {
    Q_OBJECT

public:
    ContentView(SFTPBrowser& browser, ServerStore& store, QWidget* parent = nullptr);
    ~ContentView() override;

    // Where each new browser window gets its file choosers; the desktop's dialogs unless set.
    void setFileChooserFactory(std::function<std::unique_ptr<FileChooser>()> factory);

    // Exactly one of them is present.
    ConnectionLauncherView* launcher() const { return m_launcher; }
    BrowserView* browserView() const { return m_browserView; }

    QSize minimumSizeHint() const override;

signals:
    // A text file to open in an editor window.
    void editorRequested(const RemoteFile& file);

private:
    void showCurrent();
    void followTitle(QWidget* content);

    SFTPBrowser& m_browser;
    ServerStore& m_store;
    std::function<std::unique_ptr<FileChooser>()> m_choosers;
    QStackedLayout* m_layout;
    ConnectionLauncherView* m_launcher = nullptr;
    BrowserView* m_browserView = nullptr;
};
