#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>

// One entry of a remote folder as the server reported it when the folder was listed.
struct RemoteFile {
    QString path;
    QString name;
    bool isDirectory = false;
    std::optional<quint64> size;
    std::optional<quint32> permissions;
    std::optional<QDateTime> modifiedAt;

    const QString& id() const { return path; }

    // "rwxr-xr-x" for the nine permission bits; absent without permissions.
    std::optional<QString> permissionText() const;
    // Decimal byte count; absent for folders and when no size was sent.
    std::optional<QString> sizeText() const;
    // Relative date in words ("yesterday", "3 hours ago"), relative to now.
    std::optional<QString> modifiedText() const;
    std::optional<QString> modifiedText(const QDateTime& now) const;

    // The part of the name after its last dot; empty for ".bashrc" or "README".
    QString pathExtension() const;

    // Keyed stored form; modifiedAt is seconds since 2001-01-01 00:00:00 UTC. A path or name with
    // bytes that are not UTF-8 is stored readable, with its bytes under "pathBytes"/"nameBytes".
    QJsonObject toJson() const;
    static std::optional<RemoteFile> fromJson(const QJsonObject& object);

    static const QSet<QString>& nonTextExtensions();

    bool operator==(const RemoteFile& other) const;
    bool operator!=(const RemoteFile& other) const { return !(*this == other); }
};

uint qHash(const RemoteFile& file, uint seed = 0);

Q_DECLARE_METATYPE(RemoteFile)
