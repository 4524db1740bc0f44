/*
 * Turns one listing record into a RemoteFile, and sorts entries folders first, then by collated
 * name. The sort reorders a vector of indices rather than the entries, so keys precomputed by
 * original position stay valid throughout. Only afterwards are the entries moved into their new
 * order.
 */
#include "NameRecord.h"

#include "NameCollation.h"
#include "RemotePath.h"

#include <algorithm>
#include <numeric>

std::optional<RemoteFile> NameRecord::toRemoteFile(const QString& folder) const {
    if (name == "." || name == "..")
        return std::nullopt;
    if (name.contains('/') || name.contains('\0'))
        return std::nullopt;

    RemoteFile file;
    // Bytes that are not UTF-8 are kept, so that requests about the entry name it exactly.
    file.name = RemotePath::fromWire(name);
    // The folder is not normalised: "/home/" gives "/home//alice".
    file.path = RemotePath::join(folder, file.name);
    // With a mode, file-type bits (mask 0xF000) equal to 0x4000 mark a folder. Without one, a long
    // name starting with 'd' decides.
    if (permissions)
        file.isDirectory = (*permissions & 0xF000u) == 0x4000u;
    else
        file.isDirectory = longName.startsWith('d');
    file.size = size;
    file.permissions = permissions;
    if (modifiedSeconds)
        file.modifiedAt = QDateTime::fromSecsSinceEpoch(*modifiedSeconds, Qt::UTC);
    return file;
}

NameCollation::Keys nameKeys(const QVector<RemoteFile>& entries) {
    QVector<QString> names;
    names.reserve(entries.size());
    for (const RemoteFile& entry : entries)
        names.push_back(entry.name);
    return NameCollation().keys(names);
}

void sortFoldersFirst(QVector<RemoteFile>& entries) {
    sortFoldersFirst(entries, nameKeys(entries));
}

void sortFoldersFirst(QVector<RemoteFile>& entries, const NameCollation::Keys& keys) {
    // Read through a const reference so the comparator never calls QVector's non-const operator[],
    // which could detach the shared data mid-sort.
    const QVector<RemoteFile>& shown = entries;
    std::vector<int> order(std::size_t(entries.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (shown[a].isDirectory != shown[b].isDirectory)
            return shown[a].isDirectory;
        return keys.compare(a, b) < 0;
    });
    QVector<RemoteFile> sorted;
    sorted.reserve(entries.size());
    // Each index appears exactly once, so every entry is moved exactly once and none is read after
    // its move.
    for (int index : order)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}
