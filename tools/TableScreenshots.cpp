// Pictures of the file table with its bars over a real folder on the test server, in a light and
// a dark palette. Run through scripts/screenshots (needs root for the test server).

#include "Screenshots.h"
#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "app/FileSelection.h"
#include "app/ListControlsBar.h"
#include "app/PathBar.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/DarkPalette.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The environment is changed before the QApplication is built, so nothing created with it sees
    // the user's own home.
    Screenshots::usePrivateHome(home);
    QApplication app(argc, argv);
    Screenshots::useFixedLook();
    // The first argument names the output folder, and the current directory is used without one:
    // run with /tmp/shots, the first picture is /tmp/shots/table-light.png.
    const QString folder = app.arguments().value(1, QDir::currentPath());

    TestServer server;
    Screenshots::startServer(server);
    const QString project = server.freshFolder(QStringLiteral("webapp"));
    // The .git folder with HEAD pointing at refs/heads/main makes the project look like a
    // repository on branch main.
    server.makeFolder(project + QStringLiteral("/.git/refs/heads"));
    server.writeFile(project + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n");
    server.writeFile(project + QStringLiteral("/.git/refs/heads/main"),
                     "1a2b3c4d5e6f1a2b3c4d5e6f1a2b3c4d5e6f1a2b\n");
    for (const char* name : {"src", "docs", "assets"})
        server.makeFolder(project + QLatin1Char('/') + QLatin1String(name));
    // Each file is filled with that many 'x' bytes, so its size on the server is exactly the
    // number given, from 300 bytes for Makefile to 3400000 for release.tar.gz.
    const struct {
        const char* name;
        int size;
    } files[] = {{"README.md", 2400},         {"package.json", 812},
                 {"index.html", 5300},        {"app.py", 17800},
                 {"deploy.sh", 640},          {"logo.png", 48200},
                 {"release.tar.gz", 3400000}, {"server.pem", 1700},
                 {"report.pdf", 920000},      {"Makefile", 300}};
    for (const auto& file : files)
        server.writeFile(project + QLatin1Char('/') + QLatin1String(file.name),
                         QByteArray(file.size, 'x'));

    SFTPBrowser browser;
    server.fillLogin(browser);
    // Blocks until the connection is made; the settle afterwards lets the listing of the project
    // arrive and be handled.
    await(browser.connect(project));
    Screenshots::settle(500);

    // One selection shared by the listing; the clicks below write into it.
    FileSelection selection;
    QWidget window;
    // Each bar and line is parented to the window, so they are all destroyed with it.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PathBar(browser, &window));
    auto* line = new QFrame(&window);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(new ListControlsBar(browser, &window));
    auto* line2 = new QFrame(&window);
    line2->setFrameShape(QFrame::HLine);
    layout->addWidget(line2);
    auto* listing = new FileListing(browser, selection, &window);
    // Stretch 1 gives the listing all leftover height, while the bars and lines keep their own.
    layout->addWidget(listing, 1);
    window.resize(760, 720);
    window.show();
    // A plain click on app.py, then Ctrl on deploy.sh, leaves both rows selected in the pictures.
    listing->click(project + QStringLiteral("/app.py"), Qt::NoModifier);
    listing->click(project + QStringLiteral("/deploy.sh"), Qt::ControlModifier);
    Screenshots::settle(800);
    window.grab().save(folder + QStringLiteral("/table-light.png"));
    qInfo("%s", qPrintable(folder + QStringLiteral("/table-light.png")));

    // The palette is swapped on the same window, so the dark picture shows the same rows and
    // selection as the light one.
    QApplication::setPalette(darkPalette());
    SymbolIcon::matchPalette();
    Screenshots::settle(500);
    window.grab().save(folder + QStringLiteral("/table-dark.png"));
    qInfo("%s", qPrintable(folder + QStringLiteral("/table-dark.png")));
    // Hidden so it stays out of the screen area grabbed below.
    window.hide();

    // The connected window with the transfers popover open while uploads run.
    QApplication::setPalette(QApplication::style()->standardPalette());
    SymbolIcon::matchPalette();
    // Local files for the upload; resize gives each its length without writing content, for
    // example 256 * 1024 * 1024 = 268435456 bytes for backup.tar.
    QTemporaryDir local;
    QStringList uploads;
    for (const auto& [name, size] :
         {std::pair("backup.tar", 256 * 1024 * 1024), std::pair("photo.jpg", 2400000),
          std::pair("notes.md", 5200)}) {
        const QString path = local.filePath(QLatin1String(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
        uploads << path;
    }
    BrowserView browserWindow(browser);
    browserWindow.resize(1100, 720);
    // At 60,40 with size 1100x720 the window ends at 1160,760, inside the 1240x800 area grabbed
    // from the screen's corner.
    browserWindow.move(60, 40);
    browserWindow.show();
    // Queued in the order photo.jpg, notes.md, backup.tar.
    browser.transfers().enqueueUploads({uploads[1], uploads[2], uploads[0]}, project);
    browserWindow.listing()->click(project + QStringLiteral("/README.md"), Qt::NoModifier);
    browserWindow.setShowingTransfers(true);
    Screenshots::settle(1500);
    // Grabs a screen area rather than one widget, so the open popover is in the picture too.
    QApplication::primaryScreen()
        ->grabWindow(0, 0, 0, 1240, 800)
        .save(folder + QStringLiteral("/browser-transfers.png"));
    qInfo("%s", qPrintable(folder + QStringLiteral("/browser-transfers.png")));
    // The last transfer in the list is cancelled, and the event loop turns 500 ms more before main
    // returns.
    browser.transfers().cancel(browser.transfers().transfers().last());
    Screenshots::settle(500);
    return 0;
}
