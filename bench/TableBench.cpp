// How long the window stops answering while the file table shows a folder of 100,000 entries:
// the longest gap between turns of the event loop during each action, against the budget of two
// frames at 60 Hz.

#include "PrivateHome.h"
#include "StallMeter.h"
#include "app/FileListing.h"
#include "app/FileSelection.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char** argv) {
    QTemporaryDir home;
    usePrivateHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SymbolIcon::configureTheme();
    // A fixed default locale, so any locale-dependent text the table shows is the same on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    // `--quick` shrinks the folder to 20,000 entries.
    const int count = app.arguments().contains(QStringLiteral("--quick")) ? 20000 : 100000;

    TestServer server;
    QString error;
    if (!server.start(&error)) {
        out << "The test SFTP server could not start: " << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Preparing %1 files on the server…").arg(count) << Qt::endl;
    const QString folder = server.freshFolder(QStringLiteral("table"));
    // Every index divisible by 5, 0 included, gets ".log", so there are count / 5 log files. Sizes
    // run from 0 to 999 bytes, repeating, so sorting by size has many ties.
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/Item-%1.%2")
                                .arg(i)
                                .arg(i % 5 ? QStringLiteral("txt") : QStringLiteral("log")));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(i % 1000, 'x'));
    }

    SFTPBrowser browser;
    server.fillLogin(browser);
    await(browser.connect(QStringLiteral("/")));
    FileSelection selection;
    FileListing listing(browser, selection);
    listing.resize(900, 700);
    listing.show();
    QApplication::processEvents();

    StallMeter meter;
    const auto row = [&](const QString& action, double milliseconds) {
        out << action.leftJustified(44) << QString::number(milliseconds, 'f', 1).rightJustified(8)
            << QStringLiteral(" ms   target ≤ 33 ms") << Qt::endl;
    };
    out << Qt::endl
        << QStringLiteral("Longest stall of the window, %1 entries").arg(count) << Qt::endl;
    // Done once the browser shows every entry of the folder.
    row(QStringLiteral("open the folder (listing to painted rows)"),
        meter.measure([&] { browser.navigate(folder); },
                      [&] { return browser.visibleEntries().size() == count; }));
    QScrollBar* bar = listing.listView()->verticalScrollBar();
    // The action is empty; the done predicate does the scrolling. Steps 0 to 40 set 41 positions
    // from the top to `maximum()`, e.g. step 20 gives half of the maximum, and the predicate turns
    // the loop after each so each position paints.
    row(QStringLiteral("scroll through it in 40 steps"),
        meter.measure([&] {},
                      [&, step = 0]() mutable {
                          bar->setValue(bar->maximum() * step / 40);
                          QApplication::processEvents();
                          return ++step > 40;
                      }));
    row(QStringLiteral("select all (Ctrl+A)"),
        meter.measure([&] { listing.handleKey(Qt::Key_A, Qt::ControlModifier, {}); },
                      [&] { return selection.size() == count; }));
    // Clicks the middle entry; done when the selection has dropped from all entries to that one.
    row(QStringLiteral("click one row"),
        meter.measure(
            [&] { listing.click(browser.visibleEntries().at(count / 2).path, Qt::NoModifier); },
            [&] { return selection.size() == 1; }));
    // A change is done when the browser hands out the new list.
    int lists = 0;
    QObject::connect(&browser, &SFTPBrowser::visibleEntriesChanged, [&] { ++lists; });
    const auto relisted = [&](const std::function<void()>& change) {
        const int before = lists;
        // `before` is captured by value, so the predicate waits for a new list after the change
        // and not for one already counted.
        return meter.measure(change, [&, before] { return lists > before; });
    };
    for (FileSortField field :
         {FileSortField::size, FileSortField::date, FileSortField::kind, FileSortField::name})
        row(QStringLiteral("re-sort by ") + FileSortFields::label(field),
            relisted([&] { browser.setSortField(field); }));
    row(QStringLiteral("reverse the order"), relisted([&] { browser.setSortAscending(false); }));
    // Done when exactly the count / 5 ".log" files remain; no ".txt" name contains "log".
    row(QStringLiteral("filter \"log\""),
        meter.measure([&] { browser.setFilterText(QStringLiteral("log")); },
                      [&] { return browser.visibleEntries().size() == count / 5; }));
    return 0;
}
