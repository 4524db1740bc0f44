#pragma once

#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>

// What the picture tools share: a private home, one look, the test server, and waiting for paint.
namespace Screenshots {

// Settings the pictures write go to `home`, never the user's own.
inline void usePrivateHome(const QTemporaryDir& home) {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
}

// The same style and icons on every machine.
inline void useFixedLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    SymbolIcon::configureTheme();
}

inline void startServer(TestServer& server) {
    QString error;
    if (!server.start(&error))
        qFatal("the test server could not start: %s", qPrintable(error));
}

// Turns the event loop for a while, so what was asked for has been drawn.
inline void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace Screenshots
