#pragma once

#include "GitRepoInfo.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class SFTPService;

// Finds the git working copy around a remote folder by reading git's own files over SFTP, with
// small bounded reads; nothing runs on the server. Lives on the main thread; keeps a cache of
// where each folder's working copy was found (or that it has none).
class GitStatusService : public QObject {
    Q_OBJECT

public:
    struct Location {
        QString root;         // the folder that holds .git
        QString gitDirectory; // root/.git, or where a .git file points

        bool operator==(const Location& other) const = default;
    };

    static constexpr int maximumFoldersExamined = 64;
    static constexpr int maximumCacheEntries = 512;
    static constexpr quint64 smallReadLimit = 4096;
    static constexpr quint64 packedRefsReadLimit = 4194304;

    explicit GitStatusService(SFTPService& service, QObject* parent = nullptr);

    // The working copy containing `path`, or none. Never fails. A probe the cache was cleared
    // under comes back with none and leaves the cache as it is.
    QCoro::Task<std::optional<Location>> locate(QString path);
    // Branch, short hash and default branch of a working copy, or none. Never fails.
    QCoro::Task<std::optional<GitRepoInfo>> readInfo(Location location);
    void clearCache();

    // What the cache holds for a folder: no entry, or an entry that is a location or none.
    std::optional<std::optional<Location>> cachedLocation(const QString& folder) const;
    int cacheSize() const { return m_locations.size(); }

private:
    // Records `value` for every folder in `folders`, emptying the cache first when it would grow
    // past its bound.
    void remember(const std::optional<Location>& value, const QStringList& folders);

    SFTPService& m_service;
    QHash<QString, std::optional<Location>> m_locations;
    // Counts the clearings of the cache, so a probe can tell it was cleared under it.
    quint64 m_generation = 0;
};
