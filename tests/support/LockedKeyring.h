#pragma once

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

// Locks the private keyring that with-secret-service started, as a desktop keyring is locked until
// the user unlocks it. Nothing unlocks it again: with-secret-service makes every prompt to unlock
// fail at once, as a user declining it would. Only for a keyring the test has to itself (a
// dbus-run-session of its own): locking the one other tests share would fail them.
namespace LockedKeyring {

inline const QString secrets = QStringLiteral("org.freedesktop.secrets");
// Where Vorrel's items go.
inline const QString defaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

inline bool isLocked() {
    QDBusInterface collection(secrets, defaultCollection,
                              QStringLiteral("org.freedesktop.Secret.Collection"),
                              QDBusConnection::sessionBus());
    return collection.property("Locked").toBool();
}

// False when with-secret-service did not start the keyring (so the user's own is never locked),
// or it stays unlocked.
inline bool lock() {
    if (!qEnvironmentVariableIsSet("VORREL_TEST_KEYRING_DATA"))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        secrets, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage && isLocked();
}

} // namespace LockedKeyring
