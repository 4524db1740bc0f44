#pragma once

#include <QtGlobal>
#include <optional>

// An entry's attributes as SFTP version 3 carries them; each group is absent when not sent.
struct SFTPAttributes {
    std::optional<quint64> size;
    std::optional<quint32> uid;
    std::optional<quint32> gid;
    std::optional<quint32> permissions;
    std::optional<qint64> accessTime;   // seconds since 1970-01-01 00:00:00 UTC
    std::optional<qint64> modifiedTime; // seconds since 1970-01-01 00:00:00 UTC

    // True also when the type is unknown (no permissions sent).
    bool isRegularFile() const { return !permissions || (*permissions & 0170000) == 0100000; }
    bool operator==(const SFTPAttributes& other) const = default;
};
