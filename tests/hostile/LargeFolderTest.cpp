#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

// A folder of 100,000 entries opens, scrolls, selects, sorts and filters in the real browser
// window without freezing it: a timer keeps firing all the while. A coarse check that the event
// loop keeps turning; bench/TableBench measures the stalls exactly.

namespace {

constexpr int entryCount = 100000;
// Below the few seconds after which a desktop marks a window as not responding; generous, since
// the tests also run under the sanitizers on shared machines (the benchmark has the real figures).
constexpr qint64 longestAllowedStallMs = 4000;
// While the folder is read, the loop turns at least this often on average, however long the
// reading takes.
constexpr qint64 msPerTurnAtMost = 1000;

// Counts the ticks of a fast timer and the longest time between two turns of the event loop
// that it saw, from start() to stop().
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(15);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        m_ticks = 0;
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() {
        m_timer.stop();
        beat();
    }
    int ticks() const { return m_ticks; }
    qint64 longestGapMs() const { return m_longest; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void beat() {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

} // namespace

class LargeFolderTest : public QObject {
    Q_OBJECT

    TestServer server;
    QString folder;

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("large"));
        // Empty files straight on disk; the names vary in length and case so the sort has work.
        for (int i = 0; i < entryCount; ++i) {
            const QByteArray path = QFile::encodeName(
                folder + QStringLiteral("/%1-Entry-%2.%3")
                             .arg(i % 2 ? QStringLiteral("b") : QStringLiteral("A"))
                             .arg((i * 7919) % entryCount)
                             .arg(i % 5 ? QStringLiteral("txt") : QStringLiteral("log")));
            const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(descriptor >= 0);
            if (i % 3 == 0)
                QCOMPARE(::write(descriptor, "x", 1), ssize_t(1));
            ::close(descriptor);
        }
    }

    void theWindowKeepsAnsweringThroughAHugeFolder() {
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(QStringLiteral("/")));
        QVERIFY(browser.isConnected());
        BrowserView view(browser);
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        FileListing& listing = *view.listing();
        QListView* list = listing.listView();

        struct Step {
            const char* what;
            std::function<void()> start;
            std::function<bool()> done;
            // Long work in the background: the loop must keep turning all along.
            bool background = false;
        };
        const QVector<Step> steps{
            {"open the folder", [&] { browser.navigate(folder); },
             [&] {
                 return browser.currentPath() == folder && !browser.isBusy() &&
                        list->model()->rowCount() == entryCount;
             },
             true},
            {"scroll to the end", [&] { list->scrollToBottom(); },
             [&] {
                 return list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
             }},
            {"select all", [&] { listing.handleKey(Qt::Key_A, Qt::ControlModifier, {}); },
             [&] { return view.selection().size() == entryCount; }},
            {"sort by size, largest first",
             [&] {
                 browser.setSortField(FileSortField::size);
                 browser.setSortAscending(false);
             },
             [&] {
                 const QVector<RemoteFile>& shown = browser.visibleEntries();
                 return list->model()->rowCount() == entryCount &&
                        std::is_sorted(shown.begin(), shown.end(),
                                       [](const RemoteFile& a, const RemoteFile& b) {
                                           return a.size > b.size;
                                       }) &&
                        shown.first().size != shown.last().size;
             }},
            {"filter to a fifth", [&] { browser.setFilterText(QStringLiteral(".LOG")); },
             [&] { return list->model()->rowCount() == entryCount / 5; }},
        };

        Heartbeat heartbeat;
        for (const Step& step : steps) {
            heartbeat.start();
            step.start();
            QVERIFY2(waitUntil(step.done, 180000), step.what);
            heartbeat.stop();
            const QString report = QStringLiteral("%1: %2 ticks in %3 ms, longest gap %4 ms")
                                       .arg(QLatin1String(step.what))
                                       .arg(heartbeat.ticks())
                                       .arg(heartbeat.elapsedMs())
                                       .arg(heartbeat.longestGapMs());
            qInfo("%s", qPrintable(report));
            QVERIFY2(heartbeat.longestGapMs() < longestAllowedStallMs, qPrintable(report));
            if (step.background)
                QVERIFY2(heartbeat.ticks() >= heartbeat.elapsedMs() / msPerTurnAtMost,
                         qPrintable(report));
        }
        QCOMPARE(view.itemCountText(), QStringLiteral("20000 of 100000"));
    }
};

VORREL_TEST(LargeFolderTest)
#include "LargeFolderTest.moc"
