#include "GitStatusService.h"

#include "GitFiles.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"

#include <QPointer>

namespace {

constexpr quint32 fileTypeMask = 0170000;
constexpr quint32 directoryType = 0040000;
constexpr int shortHashLength = 7;

const QString remoteHeadPath = QStringLiteral("refs/remotes/origin/HEAD");

// The helpers below take the service, never the GitStatusService: once a request has resumed
// them the service is still there, while the probe's owner may not be.

// Any failure, including a closed channel, counts as the file being absent. So does anything
// but a regular file: the service never opens one, since a FIFO would block the server inside
// its open, and with it the whole channel, and a device could be read without end.
QCoro::Task<std::optional<QByteArray>> readOrNothing(SFTPService* service, QString path,
                                                     quint64 limit) {
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await service->readFile(path, limit);
    } catch (...) {
    }
    co_return bytes;
}

QCoro::Task<std::optional<SFTPAttributes>> attributesOrNothing(SFTPService* service, QString path) {
    std::optional<SFTPAttributes> attributes;
    try {
        attributes = co_await service->itemAttributes(path);
    } catch (...) {
    }
    co_return attributes;
}

bool isDirectory(const SFTPAttributes& attributes) {
    return attributes.permissions && (*attributes.permissions & fileTypeMask) == directoryType;
}

QCoro::Task<std::optional<QString>> commonDirectoryOf(SFTPService* service, QString gitDirectory) {
    const std::optional<QByteArray> bytes =
        co_await readOrNothing(service, RemotePath::join(gitDirectory, QStringLiteral("commondir")),
                               GitStatusService::smallReadLimit);
    if (!bytes)
        co_return std::nullopt;
    co_return GitFiles::commonDirectory(*bytes, gitDirectory);
}

// The object name `ref` has in `gitDirectory`: its loose file, then packed-refs, then (when
// allowed) the same in the common directory that worktrees share.
QCoro::Task<std::optional<QString>> resolveRef(SFTPService* service, QString gitDirectory,
                                               QString ref, bool commonAllowed) {
    const std::optional<QByteArray> loose = co_await readOrNothing(
        service, RemotePath::join(gitDirectory, ref), GitStatusService::smallReadLimit);
    if (loose) {
        if (std::optional<QString> object = GitFiles::looseRef(*loose))
            co_return object;
    }
    const std::optional<QByteArray> packed = co_await readOrNothing(
        service, RemotePath::join(gitDirectory, QStringLiteral("packed-refs")),
        GitStatusService::packedRefsReadLimit);
    if (packed) {
        if (std::optional<QString> object = GitFiles::packedRef(*packed, ref))
            co_return object;
    }
    if (!commonAllowed)
        co_return std::nullopt;
    const std::optional<QString> common = co_await commonDirectoryOf(service, gitDirectory);
    if (!common)
        co_return std::nullopt;
    co_return co_await resolveRef(service, *common, ref, false);
}

QCoro::Task<std::optional<QString>> defaultBranchOf(SFTPService* service, QString gitDirectory) {
    const std::optional<QByteArray> own = co_await readOrNothing(
        service, RemotePath::join(gitDirectory, remoteHeadPath), GitStatusService::smallReadLimit);
    if (own) {
        if (std::optional<QString> branch = GitFiles::remoteHeadBranch(*own))
            co_return branch;
    }
    const std::optional<QString> common = co_await commonDirectoryOf(service, gitDirectory);
    if (!common)
        co_return std::nullopt;
    const std::optional<QByteArray> shared = co_await readOrNothing(
        service, RemotePath::join(*common, remoteHeadPath), GitStatusService::smallReadLimit);
    if (!shared)
        co_return std::nullopt;
    co_return GitFiles::remoteHeadBranch(*shared);
}

} // namespace

GitStatusService::GitStatusService(SFTPService& service, QObject* parent)
    : QObject(parent)
    , m_service(service) {}

QCoro::Task<std::optional<GitStatusService::Location>> GitStatusService::locate(QString path) {
    const QPointer<GitStatusService> self(this);
    const quint64 generation = m_generation;
    SFTPService* service = &m_service;
    QString current = path.startsWith(QLatin1Char('/')) ? path : QString(QLatin1Char('/') + path);
    QStringList examined;
    for (int level = 0;; ++level) {
        const auto cached = m_locations.constFind(current);
        if (cached != m_locations.cend()) {
            const std::optional<Location> value = *cached;
            remember(value, examined);
            co_return value;
        }

        const QString candidate = RemotePath::join(current, QStringLiteral(".git"));
        std::optional<QString> gitDirectory;
        const std::optional<SFTPAttributes> attributes =
            co_await attributesOrNothing(service, candidate);
        if (attributes && isDirectory(*attributes)) {
            gitDirectory = candidate;
        } else if (attributes && attributes->isRegularFile()) {
            const std::optional<QByteArray> bytes =
                co_await readOrNothing(service, candidate, smallReadLimit);
            if (bytes)
                gitDirectory = GitFiles::gitDirectory(*bytes, current);
        }
        // What a probe begun before the cache was emptied found (often only a closed channel)
        // is dropped: it would stand in the cache for the next connection.
        if (!self || m_generation != generation)
            co_return std::nullopt;

        examined.append(current);
        if (gitDirectory) {
            const std::optional<Location> found = Location{current, *gitDirectory};
            remember(found, examined);
            co_return found;
        }
        if (current == QLatin1String("/") || level + 1 >= maximumFoldersExamined) {
            remember(std::nullopt, examined);
            co_return std::nullopt;
        }
        current = RemotePath::deletingLastComponent(current);
    }
}

QCoro::Task<std::optional<GitRepoInfo>> GitStatusService::readInfo(Location location) {
    // Nothing of this object is used after the first request; everything is read anew each time.
    SFTPService* service = &m_service;
    const std::optional<QByteArray> headBytes = co_await readOrNothing(
        service, RemotePath::join(location.gitDirectory, QStringLiteral("HEAD")), smallReadLimit);
    if (!headBytes)
        co_return std::nullopt;
    const std::optional<GitFiles::Head> head = GitFiles::head(*headBytes);
    if (!head)
        co_return std::nullopt;

    GitRepoInfo info;
    info.root = location.root;
    if (head->kind == GitFiles::Head::Kind::detached) {
        info.shortHash = head->name.left(shortHashLength);
        co_return info;
    }

    const std::optional<QString> object =
        co_await resolveRef(service, location.gitDirectory, head->name, true);
    const QLatin1String branchPrefix("refs/heads/");
    if (head->name.startsWith(branchPrefix) && head->name.size() > branchPrefix.size())
        info.branch = head->name.mid(branchPrefix.size());
    if (object)
        info.shortHash = object->left(shortHashLength);
    if (!info.branch && !info.shortHash)
        co_return std::nullopt;
    info.defaultBranch = co_await defaultBranchOf(service, location.gitDirectory);
    co_return info;
}

void GitStatusService::clearCache() {
    m_locations.clear();
    ++m_generation;
}

std::optional<std::optional<GitStatusService::Location>>
GitStatusService::cachedLocation(const QString& folder) const {
    const auto entry = m_locations.constFind(folder);
    if (entry == m_locations.cend())
        return std::nullopt;
    return *entry;
}

void GitStatusService::remember(const std::optional<Location>& value, const QStringList& folders) {
    if (folders.isEmpty())
        return;
    if (m_locations.size() + folders.size() > maximumCacheEntries)
        m_locations.clear();
    for (const QString& folder : folders)
        m_locations.insert(folder, value);
}
