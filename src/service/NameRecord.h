#pragma once

#include "NameCollation.h"
#include "RemoteFile.h"

#include <QByteArray>
#include <QVector>
#include <optional>

// One name record of a folder listing, with its bytes as the server sent them.
struct NameRecord {
    QByteArray name;
    QByteArray longName;
    std::optional<quint64> size;
    std::optional<quint32> permissions;
    std::optional<qint64> modifiedSeconds; // since 1970-01-01 00:00:00 UTC

    // The entry this record stands for inside `folder`, or none for ".", ".." and names that
    // could not be a single path component.
    std::optional<RemoteFile> toRemoteFile(const QString& folder) const;
};

// Folders first, then by name with the locale's case-insensitive comparison; stable. `keys` are
// those of the entries' names, in the same order.
void sortFoldersFirst(QVector<RemoteFile>& entries);
void sortFoldersFirst(QVector<RemoteFile>& entries, const NameCollation::Keys& keys);
NameCollation::Keys nameKeys(const QVector<RemoteFile>& entries);
