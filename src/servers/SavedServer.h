#pragma once

#include "ServerTag.h"
#include "browser/AuthMethod.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

// A saved server as stored. Secrets are never part of it: they live in the keychain under `id`.
struct SavedServer {
    QUuid id;
    QString label;
    QString host;
    int port = 22;
    QString username;
    QString tagRaw;
    QString lastPath;
    QDateTime createdAt;
    QDateTime lastUsed;
    bool rememberPassword = false;
    QString authMethodRaw = QStringLiteral("password");
    QString privateKeyPath;
    int sortIndex = 0;

    // blue for an unknown raw value.
    ServerTag tag() const;
    void setTag(ServerTag tag) { tagRaw = ServerTags::rawValue(tag); }
    // password for an unknown raw value.
    AuthMethod authMethod() const;
    // The label, or the host when the label is empty.
    QString displayName() const;
    // "{username}@{host}:{port}".
    QString addressLine() const;

    // Records are the same when they are the same stored record.
    bool operator==(const SavedServer& other) const { return id == other.id; }
    bool operator!=(const SavedServer& other) const { return id != other.id; }
};

Q_DECLARE_METATYPE(SavedServer)
