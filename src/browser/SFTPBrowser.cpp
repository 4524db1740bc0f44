/*
 * Holds the connection form, the shown folder and its sorted view, and drives remote commands
 * through SFTPService as coroutines on the main thread. Every remote operation records
 * m_connection before awaiting and drops its result if connect or disconnect has increased it
 * since. Listings enter through setEntries, which feeds updateVisibleEntries; large listings are
 * sorted on a worker thread and applied only if their generation is still the latest. File
 * commands go through perform, which re-lists the folder afterwards. Connect and each successful
 * navigation start a git probe, whose result lands only for the folder still shown.
 */
#include "SFTPBrowser.h"

#include "browser/PortText.h"
#include "editor/PreviewDirectory.h"
#include "servers/ServerStore.h"
#include "service/RemotePath.h"
#include "service/SFTPServiceError.h"
#include "service/UserMessage.h"
#include "trust/HostKeyMismatchError.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString root = QStringLiteral("/");

// Lets go of what a large list held on a worker thread: freeing it grows with the folder.
template <typename... Containers> void releaseInBackground(Containers&&... containers) {
    // The containers are moved into the lambda's tuple and destroyed when it is reset on the pool
    // thread; the returned future is dropped, so nothing waits for it.
    QtConcurrent::run([held = std::make_tuple(std::move(containers)...)]() mutable { held = {}; });
}

// Row by path, so that a large folder answers without a scan.
QHash<QString, int> rowsOf(const QVector<RemoteFile>& visible) {
    // A path listed twice keeps the row of its last occurrence, because insert replaces the
    // earlier value.
    QHash<QString, int> rows;
    rows.reserve(visible.size());
    for (int row = 0; row < visible.size(); ++row)
        rows.insert(visible[row].path, row);
    return rows;
}

} // namespace

SFTPBrowser::SFTPBrowser(QObject* parent)
    : QObject(parent)
    , m_host(QStringLiteral("localhost"))
    , m_port(QStringLiteral("2222"))
    , m_username(QStringLiteral("demo"))
    , m_currentPath(root) {
    // Only a connected window is marked lost; a drop reported while isConnected is false changes
    // nothing.
    QObject::connect(&m_service, &SFTPService::connectionLost, this, [this] {
        if (m_isConnected)
            setIsConnectionLost(true);
    });
    // Every finished upload re-lists the shown folder; the queue never keeps the browser alive.
    m_transfers.setOnUploadCompleted([browser = QPointer<SFTPBrowser>(this)] {
        // The QPointer is null once the browser is destroyed, so a late upload never calls into a
        // freed object.
        if (browser)
            browser->refresh();
    });
}

SFTPBrowser::~SFTPBrowser() {
    // Operations still waiting end while every part of the browser is still here.
    m_service.shutdown();
}

// Writes and signals only on a change, so setting the same value twice emits once. The signal is
// passed as a member-function pointer so that every setter shares this body.
template <typename T>
void SFTPBrowser::assign(T& field, const T& value, void (SFTPBrowser::*changed)()) {
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void SFTPBrowser::setHost(const QString& host) {
    assign(m_host, host, &SFTPBrowser::hostChanged);
}

void SFTPBrowser::setPort(const QString& port) {
    assign(m_port, port, &SFTPBrowser::portChanged);
}

void SFTPBrowser::setUsername(const QString& username) {
    assign(m_username, username, &SFTPBrowser::usernameChanged);
}

void SFTPBrowser::setAuthMethod(AuthMethod method) {
    assign(m_authMethod, method, &SFTPBrowser::authMethodChanged);
}

void SFTPBrowser::setPassword(const QString& password) {
    assign(m_password, password, &SFTPBrowser::passwordChanged);
}

void SFTPBrowser::setPrivateKeyPEM(const QString& pem) {
    assign(m_privateKeyPEM, pem, &SFTPBrowser::privateKeyPEMChanged);
}

void SFTPBrowser::setPassphrase(const QString& passphrase) {
    assign(m_passphrase, passphrase, &SFTPBrowser::passphraseChanged);
}

void SFTPBrowser::setIsConnected(bool connected) {
    assign(m_isConnected, connected, &SFTPBrowser::isConnectedChanged);
}

void SFTPBrowser::setIsConnectionLost(bool lost) {
    assign(m_isConnectionLost, lost, &SFTPBrowser::isConnectionLostChanged);
}

void SFTPBrowser::setIsBusy(bool busy) {
    assign(m_isBusy, busy, &SFTPBrowser::isBusyChanged);
}

void SFTPBrowser::setCurrentPath(const QString& path) {
    assign(m_currentPath, path, &SFTPBrowser::currentPathChanged);
}

void SFTPBrowser::setEntries(const QVector<RemoteFile>& entries) {
    // An equal list returns early, leaving the keys and the shown list in place.
    if (m_entries == entries)
        return;
    QVector<RemoteFile> previous = std::exchange(m_entries, entries);
    // The old keys are dropped with the old entries because they are indexed by position in that
    // list; the next updateVisibleEntries builds new ones.
    std::shared_ptr<const ListingKeys> previousKeys = std::exchange(m_listingKeys, nullptr);
    // A list of backgroundSortThreshold entries or more is freed on a worker thread, the same size
    // at which sorting moves there.
    if (previous.size() >= backgroundSortThreshold)
        releaseInBackground(std::move(previous), std::move(previousKeys));
    // entriesChanged is emitted before the shown list is recomputed, so observers see the raw
    // entries first.
    emit entriesChanged();
    updateVisibleEntries();
}

void SFTPBrowser::setErrorMessage(const std::optional<QString>& message) {
    assign(m_errorMessage, message, &SFTPBrowser::errorMessageChanged);
}

void SFTPBrowser::setSettings(const ListingSettings& settings, void (SFTPBrowser::*changed)()) {
    // Each setter copies the settings, changes one field and comes here, so an unchanged value
    // emits nothing and triggers no re-sort.
    if (m_settings == settings)
        return;
    m_settings = settings;
    emit(this->*changed)();
    updateVisibleEntries();
}

void SFTPBrowser::setSortField(FileSortField field) {
    ListingSettings settings = m_settings;
    settings.sortField = field;
    setSettings(settings, &SFTPBrowser::sortFieldChanged);
}

void SFTPBrowser::setSortAscending(bool ascending) {
    ListingSettings settings = m_settings;
    settings.sortAscending = ascending;
    setSettings(settings, &SFTPBrowser::sortAscendingChanged);
}

void SFTPBrowser::setFilterText(const QString& text) {
    ListingSettings settings = m_settings;
    settings.filterText = text;
    setSettings(settings, &SFTPBrowser::filterTextChanged);
}

void SFTPBrowser::setShowHidden(bool show) {
    ListingSettings settings = m_settings;
    settings.showHidden = show;
    setSettings(settings, &SFTPBrowser::showHiddenChanged);
}

void SFTPBrowser::updateVisibleEntries() {
    // Every recomputation, inline or in the background, takes a new generation, which makes any
    // background sort still running stale.
    const quint64 generation = ++m_visibleGeneration;
    // Example: 20000 entries go to the worker, while 19999 are sorted here on the main thread.
    if (m_entries.size() >= backgroundSortThreshold) {
        sortInBackground(generation, m_entries, m_settings, m_listingKeys);
        return;
    }
    // Keys are made once per listing and reused for every later change of sort or filter.
    if (!m_listingKeys)
        m_listingKeys = std::make_shared<const ListingKeys>(m_entries);
    QVector<RemoteFile> visible = m_settings.visibleEntries(m_entries, *m_listingKeys);
    // An identical result leaves the row map and the shown list untouched and emits nothing.
    if (visible == m_visibleEntries)
        return;
    // The row map is rebuilt before the list it indexes is replaced and announced.
    m_visibleRows = rowsOf(visible);
    m_visibleEntries = std::move(visible);
    emit visibleEntriesChanged();
}

namespace {

// The worker's answer: the keys to keep, plus either the new list with its row map or only the
// unchanged flag.
struct Sorted {
    std::shared_ptr<const ListingKeys> keys;
    QVector<RemoteFile> visible;
    QHash<QString, int> rows;
    // The same list as the one shown: nothing to apply.
    bool unchanged = false;
};

// Runs on a worker thread: nothing here touches the browser. Everything that grows with the
// folder happens here, so that applying the result costs the window nothing.
Sorted sortEntries(QVector<RemoteFile> entries, ListingSettings settings,
                   std::shared_ptr<const ListingKeys> keys, QVector<RemoteFile> shown) {
    if (!keys)
        keys = std::make_shared<const ListingKeys>(entries);
    QVector<RemoteFile> visible = settings.visibleEntries(entries, *keys);
    // When the result equals the shown list, empty containers go back with the flag, so nothing
    // large is handed to the main thread.
    if (visible == shown)
        return Sorted{std::move(keys), {}, {}, true};
    QHash<QString, int> rows = rowsOf(visible);
    return Sorted{std::move(keys), std::move(visible), std::move(rows), false};
}

} // namespace

QCoro::Task<void> SFTPBrowser::sortInBackground(quint64 generation, QVector<RemoteFile> entries,
                                                ListingSettings settings,
                                                std::shared_ptr<const ListingKeys> keys) {
    const QPointer<SFTPBrowser> self(this);
    // The worker gets its own copies of the inputs and of the list shown at the start, so it reads
    // no member of the browser.
    QFuture<Sorted> future =
        QtConcurrent::run(sortEntries, entries, settings, keys, m_visibleEntries);
    Sorted sorted = co_await future;
    // Entries or settings changed meanwhile: a newer sort is on its way.
    if (!self || generation != m_visibleGeneration) {
        // A stale result, or one whose browser is gone, is still freed off the main thread.
        releaseInBackground(std::move(sorted.visible), std::move(sorted.rows));
        co_return;
    }
    // The generation matches, so the entries are the ones these keys were made from; the keys are
    // kept even when the list itself is unchanged.
    m_listingKeys = sorted.keys;
    if (sorted.unchanged)
        co_return;
    // Swapping puts the new list in place and leaves the old one in sorted, to be freed on a
    // worker.
    std::swap(m_visibleEntries, sorted.visible);
    std::swap(m_visibleRows, sorted.rows);
    releaseInBackground(std::move(sorted.visible), std::move(sorted.rows));
    emit visibleEntriesChanged();
}

std::optional<int> SFTPBrowser::portNumber(const QString& text) {
    return PortText::number(text);
}

void SFTPBrowser::setCredential(const SFTPCredential& credential) {
    // An agent credential matches neither flag, so all three secret fields are emptied.
    const bool key = credential.kind() == SFTPCredential::Kind::privateKey;
    const bool password = credential.kind() == SFTPCredential::Kind::password;
    setPassword(password ? credential.passwordText() : QString());
    setPrivateKeyPEM(key ? credential.pem() : QString());
    setPassphrase(key ? credential.passphrase().value_or(QString()) : QString());
}

SFTPCredential SFTPBrowser::credential() const {
    // Built only from the form fields of the chosen method; the other fields are ignored.
    switch (m_authMethod) {
    case AuthMethod::password:
        return SFTPCredential::password(m_password);
    case AuthMethod::privateKey:
        // An empty passphrase means the key has none: the form and the keychain hand over "" for
        // it.
        return SFTPCredential::privateKey(
            m_privateKeyPEM, m_passphrase.isEmpty() ? std::nullopt : std::optional(m_passphrase));
    case AuthMethod::agent:
        return SFTPCredential::agent();
    }
    Q_UNREACHABLE();
}

QCoro::Task<void> SFTPBrowser::connect(QString startPath) {
    // The error and any host-key refusal from an earlier attempt are cleared first, so
    // hostKeyMismatch never carries over from a previous connect.
    setErrorMessage(std::nullopt);
    m_hostKeyMismatch.reset();
    // Both checks run before isBusy is set, so their early returns leave nothing to undo; a port
    // of "0" or "70000" stops here.
    const std::optional<int> port = portNumber(m_port);
    if (!port) {
        setErrorMessage(QStringLiteral("Port must be a number between 1 and 65535."));
        co_return;
    }
    if (m_authMethod == AuthMethod::privateKey && m_privateKeyPEM.isEmpty()) {
        setErrorMessage(QStringLiteral("Choose a private key file to connect with."));
        co_return;
    }
    setIsBusy(true);

    const SFTPCredential login = credential();
    // Host and port text are captured now so that the fallback message names what was tried, even
    // if the form changes during the awaits.
    const QString host = m_host;
    const QString portText = m_port;

    // Increasing the counter before closing the old session makes any navigate or perform still
    // awaiting on it end without touching the window.
    ++m_connection;
    co_await m_service.disconnect();
    std::exception_ptr failure;
    try {
        co_await m_service.connect(host, *port, m_username, login);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        setIsConnected(false);
        setIsConnectionLost(false);
        // Rethrowing only singles out the host-key refusal so it can be kept; every other error is
        // swallowed here, and all of them reach the error message.
        try {
            std::rethrow_exception(failure);
        } catch (const HostKeyMismatchError& mismatch) {
            m_hostKeyMismatch = mismatch;
        } catch (...) {
        }
        setErrorMessage(userMessage(failure, connectFallback(host, portText)));
        setIsBusy(false);
        co_return;
    }
    setIsConnected(true);
    setIsConnectionLost(false);

    // The start folder may be gone; "/" stands in without a word, then an empty "/".
    const QString start = startPath.isEmpty() ? root : startPath;
    // Example: if startPath "/gone" fails, "/" is listed and shown, and if that fails too the
    // folder shows empty. An empty start, or a failing "/", already equals root, so no second try
    // is made.
    QVector<RemoteFile> entries;
    QString shown = start;
    try {
        entries = co_await m_service.listDirectory(start);
    } catch (...) {
        shown = root;
    }
    if (shown != start) {
        try {
            entries = co_await m_service.listDirectory(root);
        } catch (...) {
            entries.clear();
        }
    }
    // The entries are set before the path, and the git probe starts after it because the probe
    // reads m_currentPath.
    setEntries(entries);
    setCurrentPath(shown);
    startGitProbe();
    setIsBusy(false);
}

QCoro::Task<void> SFTPBrowser::connectSaved(SavedServer server, SFTPCredential credential) {
    // The record is made active before connecting; a failed connect, or the record being cleared
    // during it, removes it again.
    setActiveServer(server);
    setHost(server.host);
    setPort(QString::number(server.port));
    setUsername(server.username);
    setAuthMethod(server.authMethod());
    setCredential(credential);
    co_await connect(server.lastPath);
    if (!m_isConnected || !m_activeServer) {
        setActiveServer(std::nullopt);
        co_return;
    }
    // The stamp goes both to the store and to the active record; setActiveServer notices the
    // changed lastUsed and signals.
    SavedServer stamped = *m_activeServer;
    stamped.lastUsed = QDateTime::currentDateTimeUtc();
    if (m_serverStore)
        m_serverStore->setLastUsed(stamped.id, stamped.lastUsed);
    setActiveServer(stamped);
}

QCoro::Task<void> SFTPBrowser::disconnect() {
    m_hostKeyMismatch.reset();
    // The probe is cancelled and the git state and its cache are cleared before the session
    // closes, so no late probe result shows for the closed server.
    if (m_gitProbe)
        m_gitProbe->cancel();
    m_gitProbe.reset();
    setGitInfo(std::nullopt);
    m_gitStatus.clearCache();

    // As in connect, the counter moves first so that operations in flight on this session drop
    // their results.
    ++m_connection;
    co_await m_service.disconnect();
    removePreviewDirectory();

    // The visible state is reset only after the service has disconnected and the preview folder is
    // removed.
    setIsConnected(false);
    setIsConnectionLost(false);
    setEntries({});
    setCurrentPath(root);
    setErrorMessage(std::nullopt);
    setActiveServer(std::nullopt);
}

QCoro::Task<void> SFTPBrowser::reconnect() {
    // The folder is read before any await, so the reconnect returns to the folder shown at the
    // time of the call.
    const QString folder = m_currentPath;
    // What failed probes found while the server was gone is no answer.
    m_gitStatus.clearCache();
    if (!m_activeServer) {
        co_await connect(folder);
        co_return;
    }
    // A saved server reconnects through connectSaved, with the shown folder as its last path and
    // the credential rebuilt from the form.
    SavedServer server = *m_activeServer;
    server.lastPath = folder;
    co_await connectSaved(server, credential());
}

QCoro::Task<void> SFTPBrowser::navigate(QString path) {
    setIsBusy(true);
    const QString previous = m_currentPath;
    // The connection number taken here is compared after the await to detect a connect or
    // disconnect that happened meanwhile.
    const quint64 connection = m_connection;
    std::exception_ptr failure;
    QVector<RemoteFile> entries;
    try {
        entries = co_await m_service.listDirectory(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (connection != m_connection) {
        // Begun on a connection closed since: neither its folder nor its failure applies.
    } else if (failure) {
        // On failure the path from before the call is set again, and the entries on screen stay as
        // they were.
        setCurrentPath(previous);
        setErrorMessage(userMessage(failure, folderLoadFallback(path)));
    } else {
        setEntries(entries);
        setCurrentPath(path);
        setErrorMessage(std::nullopt);
        // A saved server follows the user: only when its last path differs is the new one written
        // to the store and the active record updated.
        if (m_activeServer && m_activeServer->lastPath != m_currentPath) {
            SavedServer followed = *m_activeServer;
            followed.lastPath = m_currentPath;
            if (m_serverStore)
                m_serverStore->setLastPath(followed.id, followed.lastPath);
            setActiveServer(followed);
        }
        startGitProbe();
    }
    // Busy is cleared on every branch, including the stale one.
    setIsBusy(false);
}

QCoro::Task<void> SFTPBrowser::navigateIfChanged(QString path) {
    // The check uses the path as given, and an empty path then navigates to root.
    if (path == m_currentPath)
        co_return;
    co_await navigate(path.isEmpty() ? root : path);
}

QCoro::Task<void> SFTPBrowser::goUp() {
    if (m_currentPath == root)
        co_return;
    // An empty parent is read as root.
    const QString parent = RemotePath::deletingLastComponent(m_currentPath);
    co_await navigate(parent.isEmpty() ? root : parent);
}

QCoro::Task<void> SFTPBrowser::refresh() {
    // The probe after the listing starts from scratch.
    m_gitStatus.clearCache();
    co_await navigate(m_currentPath);
}

QCoro::Task<void> SFTPBrowser::perform(QCoro::Task<void> operation) {
    setIsBusy(true);
    // Same stale-connection rule as navigate: this number decides both whether to re-list and
    // whether to show anything.
    const quint64 connection = m_connection;
    std::exception_ptr failure;
    try {
        co_await operation;
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<QVector<RemoteFile>> entries;
    // The folder is re-listed only after a success on the same connection; a failed listing counts
    // as the command's failure.
    if (!failure && connection == m_connection) {
        try {
            entries = co_await m_service.listDirectory(m_currentPath);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // As in navigate: what began on a connection closed since shows nothing.
    if (connection == m_connection) {
        if (failure) {
            setErrorMessage(userMessage(failure, fileCommandFallback()));
        } else if (entries) {
            setEntries(*entries);
            setErrorMessage(std::nullopt);
        }
    }
    setIsBusy(false);
}

QString SFTPBrowser::childPath(const QString& name) const {
    return RemotePath::join(m_currentPath, name);
}

QCoro::Task<void> SFTPBrowser::newFolder(QString name) {
    const QString trimmed = RemotePath::trimmed(name);
    // A blank name is ignored without an error message.
    if (trimmed.isEmpty())
        co_return;
    co_await perform(m_service.makeDirectory(childPath(trimmed)));
}

QCoro::Task<void> SFTPBrowser::newFile(QString name) {
    const QString trimmed = RemotePath::trimmed(name);
    if (trimmed.isEmpty())
        co_return;
    co_await perform(m_service.createFile(childPath(trimmed)));
}

QCoro::Task<void> SFTPBrowser::renameEntry(RemoteFile entry, QString newName) {
    const QString trimmed = RemotePath::trimmed(newName);
    // An unchanged name sends nothing. The new path is built in the entry's own folder rather than
    // the shown one, and an empty folder means root.
    if (trimmed.isEmpty() || trimmed == entry.name)
        co_return;
    const QString folder = RemotePath::deletingLastComponent(entry.path);
    const QString newPath = RemotePath::join(folder.isEmpty() ? root : folder, trimmed);
    co_await perform(m_service.renameItem(entry.path, newPath));
}

QCoro::Task<void> SFTPBrowser::moveEntry(RemoteFile entry, QString destinationFolder) {
    const QString folder = RemotePath::deletingLastComponent(entry.path);
    // Nowhere to go: the same folder, or the entry itself or anything below it.
    if (destinationFolder == folder || destinationFolder == entry.path ||
        destinationFolder.startsWith(entry.path + QLatin1Char('/')))
        co_return;
    // Example: moving "/a/b" into "/a/b/c" is refused above, while "/a/bc" passes because the
    // check appends "/" to the entry path.
    co_await perform(
        m_service.renameItem(entry.path, RemotePath::join(destinationFolder, entry.name)));
}

QCoro::Task<void> SFTPBrowser::deleteEntries(QVector<RemoteFile> entries) {
    // Entries are removed one after another; the first failure throws out of the loop, leaving
    // later entries in place and earlier removals done.
    for (const RemoteFile& entry : entries)
        co_await m_service.removeItem(entry.path, entry.isDirectory);
}

QCoro::Task<void> SFTPBrowser::changePermissions(QString path, quint32 mode) {
    co_await m_service.setPermissions(path, mode);
}

QCoro::Task<void> SFTPBrowser::saveFile(QByteArray bytes, QString path) {
    // The write comes first, and its failure throws. The folder and connection are read after it
    // so they can be checked again after the next await.
    co_await m_service.writeFile(bytes, path);
    const QString folder = m_currentPath;
    const quint64 connection = m_connection;
    const auto isSaved = [&](const RemoteFile& entry) { return entry.path == path; };
    // Only a path already listed in the shown folder is refreshed.
    const auto listed = std::find_if(m_entries.cbegin(), m_entries.cend(), isSaved);
    // Only a row of the shown folder changes; a link's own row not with what it points to.
    if (listed == m_entries.cend() ||
        (listed->permissions && (*listed->permissions & 0170000) == 0120000))
        co_return;
    std::optional<SFTPAttributes> attributes;
    try {
        attributes = co_await m_service.itemAttributes(path);
    } catch (...) {
        // The save went through; the row catches up with the next listing.
    }
    // Missing attributes, a new connection or a different shown folder since the save all leave
    // the rows as they are.
    if (!attributes || connection != m_connection || folder != m_currentPath)
        co_return;
    // The entry is found again in a fresh copy, because m_entries may have been replaced during
    // the await.
    QVector<RemoteFile> entries = m_entries;
    const auto saved = std::find_if(entries.begin(), entries.end(), isSaved);
    if (saved == entries.end())
        co_return;
    const RemoteFile before = *saved;
    saved->size = attributes->size;
    saved->permissions = attributes->permissions;
    // The server's seconds since the epoch become a UTC date; when the server sends no time, the
    // date is cleared.
    saved->modifiedAt =
        attributes->modifiedTime
            ? std::optional(QDateTime::fromSecsSinceEpoch(*attributes->modifiedTime, Qt::UTC))
            : std::nullopt;
    // If nothing differs, neither a new listing nor entryUpdated is sent.
    if (*saved == before)
        co_return;
    const RemoteFile after = *saved;
    // setEntries runs first, so listeners of entryUpdated already see the new list.
    setEntries(entries);
    emit entryUpdated(before, after);
}

void SFTPBrowser::setServerStore(ServerStore* store) {
    // The QPointer member turns null if the store is destroyed, and the calls through it check for
    // that.
    m_serverStore = store;
}

void SFTPBrowser::setActiveServer(const std::optional<SavedServer>& server) {
    // Records compare by identity; a changed field of the same record must still notify.
    const bool same = m_activeServer.has_value() == server.has_value() &&
                      (!server || (m_activeServer->id == server->id &&
                                   m_activeServer->lastPath == server->lastPath &&
                                   m_activeServer->lastUsed == server->lastUsed));
    // The record is replaced even when it counts as the same, so other changed fields are kept
    // without a signal.
    m_activeServer = server;
    if (!same)
        emit activeServerChanged();
}

void SFTPBrowser::setGitInfo(const std::optional<GitRepoInfo>& info) {
    assign(m_gitInfo, info, &SFTPBrowser::gitInfoChanged);
}

void SFTPBrowser::startGitProbe() {
    // A known working copy stays shown while the new probe runs only when the folder lies in it.
    if (m_gitInfo && m_gitInfo->root != m_currentPath) {
        // Example: a root of "/srv/repo" keeps its info for "/srv/repo/src" but not for
        // "/srv/repository", because the prefix ends in "/"; a repository at "/" covers every
        // path.
        const QString prefix = m_gitInfo->root == root ? root : m_gitInfo->root + QLatin1Char('/');
        if (!m_currentPath.startsWith(prefix))
            setGitInfo(std::nullopt);
    }
    // Each probe gets a fresh token and the previous one is cancelled; the task is started and not
    // awaited.
    if (m_gitProbe)
        m_gitProbe->cancel();
    m_gitProbe = CancellationToken();
    probeGit(m_currentPath, *m_gitProbe);
}

QCoro::Task<void> SFTPBrowser::probeGit(QString path, CancellationToken cancellation) {
    std::optional<GitRepoInfo> info;
    const std::optional<GitStatusService::Location> location = co_await m_gitStatus.locate(path);
    // No location means no working copy, so the info set below is none.
    if (location)
        info = co_await m_gitStatus.readInfo(*location);
    // A cancelled probe, or one for a folder no longer shown, never lands.
    if (cancellation.isCancelled() || m_currentPath != path)
        co_return;
    setGitInfo(info);
}

QCoro::Task<QString> SFTPBrowser::fetchForPreview(RemoteFile file, CancellationToken cancellation) {
    // A device or pipe as listed is never opened; a link is looked at by the download's STAT.
    if (file.permissions && (*file.permissions & 0170000) != 0100000 &&
        (*file.permissions & 0170000) != 0120000)
        throw SFTPServiceError::notRegularFile(file.name);
    // Both checks apply only to what the listing knows; an entry without permissions or size
    // passes them.
    if (file.size && *file.size > previewSizeLimit)
        throw SFTPServiceError::fileTooLarge(*file.size, previewSizeLimit);
    const QString folder = resetPreviewDirectory();
    // Example: if the readable name is "..", the cleaned destination is the folder's parent and
    // fails the prefix check, while "a.txt" gives folder/a.txt and passes.
    const QString destination = folder + QLatin1Char('/') + RemotePath::readable(file.name);
    // The copy must land inside the folder: "..", "" and the like would not.
    if (!QDir::cleanPath(destination).startsWith(QDir::cleanPath(folder) + QLatin1Char('/')))
        throw SFTPServiceError::unsafeFilename(file.name);
    co_await m_service.downloadFile(file.path, destination, {}, cancellation);
    co_return destination;
}
