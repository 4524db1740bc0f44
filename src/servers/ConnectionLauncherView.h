#pragma once

#include <QUuid>
#include <QWidget>
#include <optional>

class BusyOverlay;
class ErrorBanner;
class QFrame;
class QLabel;
class QMenu;
class QListView;
class QSplitter;
class QToolBar;
class SFTPBrowser;
class ServerFormView;
struct SFTPUrl;
class ServerListModel;
class ServerStore;

// What the main window shows while not connected: the saved servers in a sidebar and the server
// form beside it; the browser's error sentence in a banner until the form is edited (with a way to
// forget a changed host key), and there too the word that the keychain refused a secret to
// remember; the word that a host key was forgotten; "Connecting…" over everything while a
// connection opens.
class ConnectionLauncherView : public QWidget {
    Q_OBJECT

public:
    ConnectionLauncherView(ServerStore& store, SFTPBrowser& browser, QWidget* parent = nullptr);

    const std::optional<QUuid>& selection() const { return m_selection; }
    void select(const std::optional<QUuid>& id);
    ServerFormView* form() const { return m_form; }
    QListView* list() const { return m_list; }

    // An sftp:// link: the saved server it names is connected to as "Connect" does; any other
    // address fills the new-connection form, leaving the secret to the user.
    void open(const SFTPUrl& url);
    // A sentence in the launcher's notice line, until the user edits the form or connects.
    void showNotice(const QString& sentence);

    // The context menu of a row: "Duplicate", "Forget Host Key", a separator, "Delete".
    QMenu* contextMenu(const QUuid& id);
    void duplicate(const QUuid& id);
    void forgetHostKey(const QUuid& id);
    void remove(const QUuid& id);

private:
    struct Address {
        QString host;
        int port = 0;
    };

    QWidget* buildSidebar();
    QListView* buildList();
    QWidget* buildDetail();
    void serversChanged();
    void showForm();
    void updateBanner();
    // The error of the last connection and the launcher's notices go: the user moved on.
    void dismissBanner();
    // The launcher's notices go: the user edited the form or started a connection.
    void dropNotices();
    void forgetHostKey(const Address& address);
    // Where the last connection was refused for a changed host key, if that is how it failed.
    std::optional<Address> refusedAddress() const;
    void updateBusy();
    void showContextMenu(const QPoint& position);

    ServerStore& m_store;
    SFTPBrowser& m_browser;
    ServerListModel* m_model;
    std::optional<QUuid> m_selection;

    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_detail = nullptr;
    ErrorBanner* m_banner = nullptr;
    QLabel* m_notice = nullptr;
    QFrame* m_bannerDivider = nullptr;
    bool m_errorDismissed = false;
    std::optional<Address> m_refused;
    std::optional<QString> m_confirmation;
    std::optional<QString> m_notRemembered;
    ServerFormView* m_form = nullptr;
    BusyOverlay* m_overlay = nullptr;
};
