#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

// Fails the test when no Secret Service answers on the session bus: the test script provides one.
#define VORREL_REQUIRE_SECRET_SERVICE()                                                            \
    do {                                                                                           \
        const auto bus = QDBusConnection::sessionBus();                                            \
        if (!bus.isConnected() ||                                                                  \
            !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))      \
            QFAIL("No Secret Service on the D-Bus session bus: run the tests through "             \
                  "scripts/test, which starts a private gnome-keyring.");                          \
    } while (false)
