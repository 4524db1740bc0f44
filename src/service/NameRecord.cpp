#include "NameRecord.h"

#include <QCollator>
#include <algorithm>

std::optional<RemoteFile> NameRecord::toRemoteFile(const QString& folder) const {
    if (name == "." || name == "..")
        return std::nullopt;
    if (name.contains('/') || name.contains('\0'))
        return std::nullopt;

    RemoteFile file;
    file.name = QString::fromUtf8(name);
    // The folder is not normalised: "/home/" gives "/home//alice".
    file.path = folder == QLatin1String("/") ? QString(QLatin1Char('/') + file.name)
                                             : QString(folder + QLatin1Char('/') + file.name);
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

void sortFoldersFirst(QVector<RemoteFile>& entries) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&](const RemoteFile& a, const RemoteFile& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return collator.compare(a.name, b.name) < 0;
    });
}
