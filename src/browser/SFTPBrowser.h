#pragma once

#include "AuthMethod.h"
#include "FileSortField.h"
#include "ListingSettings.h"
#include "git/GitStatusService.h"
#include "servers/SavedServer.h"
#include "service/CancellationToken.h"
#include "service/OptionalMetaTypes.h"
#include "service/RemoteFile.h"
#include "service/SFTPService.h"
#include "transfers/TransferManager.h"
#include "trust/HostKeyMismatchError.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <optional>
#include <qcoro/qcorotask.h>

// The observable state of the connected window: the connection form, the shown folder and its
// entries, the list settings and the one error sentence; and the commands that act on remote
// files. Lives on the main thread; no operation throws except where noted, every failure ends in
// errorMessage.
class ServerStore;

Q_DECLARE_METATYPE(std::optional<SavedServer>)

class SFTPBrowser : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(AuthMethod authMethod READ authMethod WRITE setAuthMethod NOTIFY authMethodChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(
        QString privateKeyPEM READ privateKeyPEM WRITE setPrivateKeyPEM NOTIFY privateKeyPEMChanged)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY passphraseChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isConnectionLost READ isConnectionLost NOTIFY isConnectionLostChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QVector<RemoteFile> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(FileSortField sortField READ sortField WRITE setSortField NOTIFY sortFieldChanged)
    Q_PROPERTY(
        bool sortAscending READ sortAscending WRITE setSortAscending NOTIFY sortAscendingChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(QVector<RemoteFile> visibleEntries READ visibleEntries NOTIFY visibleEntriesChanged)
    Q_PROPERTY(std::optional<SavedServer> activeServer READ activeServer NOTIFY activeServerChanged)
    Q_PROPERTY(std::optional<GitRepoInfo> gitInfo READ gitInfo NOTIFY gitInfoChanged)

public:
    explicit SFTPBrowser(QObject* parent = nullptr);
    ~SFTPBrowser() override;

    const QString& host() const { return m_host; }
    void setHost(const QString& host);
    const QString& port() const { return m_port; }
    void setPort(const QString& port);
    const QString& username() const { return m_username; }
    void setUsername(const QString& username);
    AuthMethod authMethod() const { return m_authMethod; }
    void setAuthMethod(AuthMethod method);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    const QString& privateKeyPEM() const { return m_privateKeyPEM; }
    void setPrivateKeyPEM(const QString& pem);
    const QString& passphrase() const { return m_passphrase; }
    void setPassphrase(const QString& passphrase);

    bool isConnected() const { return m_isConnected; }
    // An operation found the connection gone; the window stays until the user reconnects or
    // disconnects.
    bool isConnectionLost() const { return m_isConnectionLost; }
    bool isBusy() const { return m_isBusy; }
    const QString& currentPath() const { return m_currentPath; }
    const QVector<RemoteFile>& entries() const { return m_entries; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The refusal of a changed host key by the last connect, whose error message it is.
    const std::optional<HostKeyMismatchError>& hostKeyMismatch() const { return m_hostKeyMismatch; }

    FileSortField sortField() const { return m_settings.sortField; }
    void setSortField(FileSortField field);
    bool sortAscending() const { return m_settings.sortAscending; }
    void setSortAscending(bool ascending);
    const QString& filterText() const { return m_settings.filterText; }
    void setFilterText(const QString& text);
    bool showHidden() const { return m_settings.showHidden; }
    void setShowHidden(bool show);
    // The entries as shown: recomputed when the entries or a list setting change; for a folder
    // larger than backgroundSortThreshold on a worker thread, the window staying responsive while
    // the previous list shows.
    const QVector<RemoteFile>& visibleEntries() const { return m_visibleEntries; }
    static constexpr int backgroundSortThreshold = 20000;
    // The row of a path in visibleEntries, or -1.
    int visibleRow(const QString& path) const { return m_visibleRows.value(path, -1); }

    SFTPService& service() { return m_service; }
    GitStatusService& gitStatus() { return m_gitStatus; }
    TransferManager& transfers() { return m_transfers; }

    // Where the active saved server's last folder and last use are written.
    void setServerStore(ServerStore* store);
    // The saved server this connection was opened from; none for a typed connection.
    const std::optional<SavedServer>& activeServer() const { return m_activeServer; }
    // For a connection typed into the form.
    void clearActiveServer() { setActiveServer(std::nullopt); }
    // The working copy around the shown folder, when there is one.
    const std::optional<GitRepoInfo>& gitInfo() const { return m_gitInfo; }

    // The port text as a number: an optional sign and ASCII digits, nothing else, within 1 to
    // 65535.
    static std::optional<int> portNumber(const QString& text);

    // Connection and navigation.
    QCoro::Task<void> connect(QString startPath);
    // Connects with a saved server's fields, opening its last folder; stamps its last use.
    QCoro::Task<void> connectSaved(SavedServer server, SFTPCredential credential);
    QCoro::Task<void> disconnect();
    // Connects again to the same server with the same credential and shows the same folder.
    QCoro::Task<void> reconnect();
    QCoro::Task<void> navigate(QString path);
    QCoro::Task<void> navigateIfChanged(QString path);
    QCoro::Task<void> goUp();
    QCoro::Task<void> refresh();

    // File commands. perform shows progress, re-lists the folder after success and turns a
    // failure into errorMessage.
    QCoro::Task<void> perform(QCoro::Task<void> operation);
    QCoro::Task<void> newFolder(QString name);
    QCoro::Task<void> newFile(QString name);
    QCoro::Task<void> renameEntry(RemoteFile entry, QString newName);
    QCoro::Task<void> moveEntry(RemoteFile entry, QString destinationFolder);
    // These three throw; callers run the first two through perform.
    QCoro::Task<void> deleteEntries(QVector<RemoteFile> entries);
    QCoro::Task<void> changePermissions(QString path, quint32 mode);
    // Writes a file; its row in the shown folder then shows the new size and date.
    QCoro::Task<void> saveFile(QByteArray bytes, QString path);

    // Copies a file into the preview folder, which then holds only it; returns the local path.
    // Throws fileTooLarge above the preview limit and unsafeFilename for a name that would leave
    // the folder.
    QCoro::Task<QString> fetchForPreview(RemoteFile file, CancellationToken cancellation = {});

    // Probes the shown folder for a git working copy, cancelling the previous probe.
    void startGitProbe();

signals:
    void hostChanged();
    void portChanged();
    void usernameChanged();
    void authMethodChanged();
    void passwordChanged();
    void privateKeyPEMChanged();
    void passphraseChanged();
    void isConnectedChanged();
    void isBusyChanged();
    void isConnectionLostChanged();
    void currentPathChanged();
    void entriesChanged();
    void errorMessageChanged();
    void sortFieldChanged();
    void sortAscendingChanged();
    void filterTextChanged();
    void showHiddenChanged();
    void visibleEntriesChanged();
    void activeServerChanged();
    void gitInfoChanged();
    // A listed entry was replaced by a newer value of the same path (after a save).
    void entryUpdated(const RemoteFile& before, const RemoteFile& after);

private:
    template <typename T> void assign(T& field, const T& value, void (SFTPBrowser::*changed)());

    void setIsConnected(bool connected);
    void setIsConnectionLost(bool lost);
    void setIsBusy(bool busy);
    void setCurrentPath(const QString& path);
    void setEntries(const QVector<RemoteFile>& entries);
    void setErrorMessage(const std::optional<QString>& message);
    void setSettings(const ListingSettings& settings, void (SFTPBrowser::*changed)());
    void updateVisibleEntries();
    QCoro::Task<void> sortInBackground(quint64 generation, QVector<RemoteFile> entries,
                                       ListingSettings settings,
                                       std::shared_ptr<const ListingKeys> keys);
    // The path of a new entry called `name` in the shown folder.
    QString childPath(const QString& name) const;
    // The secret fields from a credential, the other method's emptied; and back.
    void setCredential(const SFTPCredential& credential);
    SFTPCredential credential() const;
    void setActiveServer(const std::optional<SavedServer>& server);
    void setGitInfo(const std::optional<GitRepoInfo>& info);
    QCoro::Task<void> probeGit(QString path, CancellationToken cancellation);

    SFTPService m_service;
    GitStatusService m_gitStatus{m_service};
    TransferManager m_transfers{m_service};
    QPointer<ServerStore> m_serverStore;
    std::optional<SavedServer> m_activeServer;
    std::optional<GitRepoInfo> m_gitInfo;
    std::optional<CancellationToken> m_gitProbe;

    QString m_host;
    QString m_port;
    QString m_username;
    AuthMethod m_authMethod = AuthMethod::password;
    QString m_password;
    QString m_privateKeyPEM;
    QString m_passphrase;
    bool m_isConnected = false;
    bool m_isConnectionLost = false;
    bool m_isBusy = false;
    // Counts the connections closed by connect and disconnect: a folder load or command that
    // began on an earlier one ends without touching what the window shows now.
    quint64 m_connection = 0;
    QString m_currentPath;
    QVector<RemoteFile> m_entries;
    // Keys of the current entries; none until made (in the background for a large folder).
    std::shared_ptr<const ListingKeys> m_listingKeys;
    // Counts recomputations, so that only the latest background sort is applied.
    quint64 m_visibleGeneration = 0;
    std::optional<QString> m_errorMessage;
    std::optional<HostKeyMismatchError> m_hostKeyMismatch;
    ListingSettings m_settings;
    QVector<RemoteFile> m_visibleEntries;
    QHash<QString, int> m_visibleRows;
};
