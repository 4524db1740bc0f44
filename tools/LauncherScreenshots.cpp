// Pictures of the launcher for review: three saved servers, the empty launcher, the busy overlay
// and the error banner. Run through scripts/screenshots, which starts an X server.

#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerStore.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// Keeps the event loop running for at least the given time, in slices of up to 20 ms, so layout
// and painting catch up.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Grabs the window after a 300 ms settle; a failed save aborts the tool through qFatal.
void save(QWidget& window, const QString& folder, const QString& name) {
    settle(300);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!window.grab().save(path))
        qFatal("cannot save %s", qPrintable(path));
    qInfo("%s", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // HOME and the XDG config and data locations point into the temporary folder before
    // QApplication exists, so the app starts with empty settings and data, which are removed when
    // main returns.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    SymbolIcon::configureTheme();
    const QString folder = app.arguments().value(1, QDir::currentPath());
    // Creates the output folder if it is missing.
    QDir().mkpath(folder);

    ServerStore store(home.filePath(QStringLiteral("servers.sqlite")));
    SFTPBrowser browser;
    browser.setServerStore(&store);

    {
        // Kept in its own scope so the empty launcher is destroyed before any server is added.
        ConnectionLauncherView empty(store, browser);
        empty.resize(900, 600);
        empty.show();
        save(empty, folder, QStringLiteral("launcher-empty"));
    }

    // Three saved servers with different ports and tags; the third has an empty label.
    const struct {
        const char* label;
        const char* host;
        int port;
        const char* user;
        ServerTag tag;
    } servers[] = {
        {"Production web", "web-01.example.com", 22, "deploy", ServerTag::green},
        {"Build box", "ci.internal.example.org", 2222, "builder", ServerTag::orange},
        {"", "192.168.1.20", 22, "pi", ServerTag::purple},
    };
    for (const auto& entry : servers) {
        ServerFields fields;
        fields.label = QString::fromUtf8(entry.label);
        fields.host = QString::fromUtf8(entry.host);
        fields.port = entry.port;
        fields.username = QString::fromUtf8(entry.user);
        fields.tag = entry.tag;
        store.create(fields);
    }
    ConnectionLauncherView launcher(store, browser);
    launcher.resize(900, 600);
    launcher.show();
    save(launcher, folder, QStringLiteral("launcher-three-servers"));
    // Selects the second server in the order store.servers() returns them.
    launcher.select(store.servers().at(1).id);
    save(launcher, folder, QStringLiteral("launcher-selected"));

    // A server that accepts and never answers keeps the connection opening; when it goes away the
    // connection fails and the banner says so.
    auto* silent = new QTcpServer;
    // Port 0 lets the system pick a free port, read back with serverPort.
    silent->listen(QHostAddress::LocalHost, 0);
    browser.setHost(QStringLiteral("127.0.0.1"));
    browser.setPort(QString::number(silent->serverPort()));
    // connect is not awaited, so the next picture catches the launcher while the connection is
    // still opening.
    browser.connect(QStringLiteral("/"));
    save(launcher, folder, QStringLiteral("launcher-busy"));
    delete silent;
    QElapsedTimer timer;
    timer.start();
    // Waits up to 35 s for the connection attempt to end before taking the error picture.
    while (browser.isBusy() && timer.elapsed() < 35000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    save(launcher, folder, QStringLiteral("launcher-error"));
    return 0;
}
