/*
 * The real browser window is shown over an SFTPBrowser, the server is broken under it by killing,
 * pausing or restarting its sessions, and the test watches what the user sees: the footer's
 * connection labels, the error banner with its button, and the preview pane. init makes a fresh
 * folder holding inner/notes.txt and an 8 MiB inner/big.bin. Each test connects to inner and shows
 * the window before it breaks anything. Cleanup resumes paused sessions and then closes the
 * window.
 */
#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "browser/SFTPBrowser.h"
#include "editor/FilePreviewModel.h"
#include "editor/FilePreviewPane.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/BrowserWindowFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ErrorBanner.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The sentence the banner and the preview must both show.
const QString lost = QStringLiteral("The connection to the server was lost.");

} // namespace

// The server going away while the window shows a folder: the window says so at the first failed
// request, whichever part made it, and Reconnect brings the same folder back.
class LostConnectionTest : public QObject, BrowserWindowFixture {
    Q_OBJECT

    TestServer server;
    // Holds the server store files of the saved-server row and is removed when the test object
    // goes.
    QTemporaryDir home;
    QString folder;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // Looks the label up by object name among the view's children.
    QLabel* footer(const char* name) const { return view->findChild<QLabel*>(QLatin1String(name)); }
    ErrorBanner* banner() const { return view->findChild<ErrorBanner*>(); }
    QPushButton* bannerButton() const {
        return banner()->findChild<QPushButton*>(QStringLiteral("errorAction"));
    }
    // True only when the browser state, the footer text, the dot's "Offline" name and the banner's
    // visible Reconnect button all agree.
    bool showsLoss() const {
        return browser->isConnectionLost() && footer("connectionState")->isVisible() &&
               footer("connectionDot")->accessibleName() == QLatin1String("Offline") &&
               banner()->isVisible() && bannerButton()->isVisible() &&
               bannerButton()->text() == QLatin1String("Reconnect");
    }
    // Maps the browser's visible row for the path to a model index and clicks the centre of its
    // rectangle, which is only valid once the window is shown.
    void clickRow(const QString& path) {
        QListView* table = view->listing()->listView();
        const QModelIndex row = table->model()->index(browser->visibleRow(path), 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        folder = server.freshFolder(QStringLiteral("lost"));
        server.makeFolder(at(QStringLiteral("inner")));
        server.writeFile(at(QStringLiteral("inner/notes.txt")), "notes");
        server.writeFile(at(QStringLiteral("inner/big.bin")), QByteArray(8 * 1024 * 1024, 'b'));
    }

    void cleanup() {
        server.resumeSessions();
        closeWindow();
    }

    void aLostConnectionSaysSoAndReconnects_data() {
        QTest::addColumn<bool>("saved");
        QTest::newRow("typed connection") << false;
        QTest::newRow("saved server") << true;
    }
    void aLostConnectionSaysSoAndReconnects() {
        QFETCH(bool, saved);
        // The row's bool goes into the name as 0 or 1, so each row opens its own store file.
        ServerStore store(home.filePath(QStringLiteral("servers-%1.sqlite").arg(saved)));
        browser = std::make_unique<SFTPBrowser>();
        browser->setServerStore(&store);
        if (saved) {
            ServerFields fields;
            fields.host = server.host();
            fields.port = server.port();
            fields.username = TestServer::userName();
            // lastPath points at inner, where the browser must still stand after Reconnect.
            SavedServer record = *store.create(fields);
            record.lastPath = at(QStringLiteral("inner"));
            await(browser->connectSaved(record, TestServer::passwordCredential()));
        } else {
            server.fillLogin(*browser);
            await(browser->connect(at(QStringLiteral("inner"))));
        }
        QVERIFY(showWindow());
        QVERIFY(!browser->isConnectionLost());
        QVERIFY(!footer("connectionState")->isVisible());
        QCOMPARE(footer("connectionDot")->accessibleName(), QStringLiteral("Online"));

        // The server dies; the user selects a file, whose preview finds the connection gone.
        server.killSessions();
        // The click comes after the kill, so the preview's request is the first to meet the dead
        // connection.
        clickRow(at(QStringLiteral("inner/notes.txt")));
        QVERIFY(waitUntil([&] { return showsLoss(); }));
        // A lost connection still counts as connected; only the loss flag changes.
        QVERIFY(browser->isConnected());
        FilePreviewPane* pane = view->previewPane();
        QVERIFY(waitUntil([&] { return pane->currentPage() == pane->unavailableView(); }));
        QCOMPARE(pane->unavailableView()->description(), lost);
        // The preview offers no action of its own; recovery goes through the banner.
        QVERIFY(!pane->unavailableView()->actionButton()->isVisible());
        QCOMPARE(banner()->message(), lost);

        QTest::mouseClick(bannerButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !browser->isConnectionLost() && !browser->isBusy(); }));
        QVERIFY(browser->isConnected());
        QCOMPARE(browser->currentPath(), at(QStringLiteral("inner")));
        QVERIFY(entryNamed(*browser, QStringLiteral("notes.txt")));
        QVERIFY(!banner()->isVisible());
        QVERIFY(!footer("connectionState")->isVisible());
        QCOMPARE(footer("connectionDot")->accessibleName(), QStringLiteral("Online"));
        // Reconnecting keeps the saved server active only in the row that used one.
        QCOMPARE(browser->activeServer().has_value(), saved);
    }

    // A transfer that fails from the loss stays for Retry, which works once reconnected.
    void aTransferCutOffStaysForRetry() {
        connectBrowser(server, at(QStringLiteral("inner")));
        QVERIFY(showWindow());
        QTemporaryDir downloads;
        TransferManager& transfers = browser->transfers();
        // Not awaited: the wait below watches the first transfer until bytes have arrived.
        transfers.enqueueDownload(*entryNamed(*browser, QStringLiteral("big.bin")),
                                  downloads.path());
        QVERIFY(waitUntil([&] {
            return !transfers.transfers().isEmpty() &&
                   transfers.transfers().first()->bytesCompleted() > 0;
        }));
        server.killSessions();
        QVERIFY(waitUntil([&] { return showsLoss(); }));
        Transfer* cut = transfers.transfers().first();
        QVERIFY(waitUntil([&] { return cut->state() == Transfer::State::failed; }));

        QTest::mouseClick(bannerButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !browser->isConnectionLost() && !browser->isBusy(); }));
        // The failed transfer is still the same object after the reconnect, so it can be retried
        // in place.
        QCOMPARE(transfers.transfers().first(), cut);
        transfers.retry(cut);
        QVERIFY(waitUntil([&] { return cut->state() == Transfer::State::completed; }));
        QFile copy(downloads.filePath(QStringLiteral("big.bin")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(8 * 1024 * 1024, 'b'));
    }

    // A server that stops answering for a while and comes back is not lost.
    void aFrozenServerThatResumesIsNoLoss() {
        connectBrowser(server, at(QStringLiteral("inner")));
        QVERIFY(showWindow());
        server.pauseSessions();
        const auto refresh = start(browser->refresh());
        // Long enough to see that the refresh stalls rather than fails.
        QTest::qWait(300);
        QVERIFY(!refresh->done);
        server.resumeSessions();
        QVERIFY(waitUntil([&] { return refresh->done; }));
        QVERIFY(!browser->isConnectionLost());
        QVERIFY(!banner()->isVisible());
        QCOMPARE(footer("connectionDot")->accessibleName(), QStringLiteral("Online"));
    }

    // A changed host key is refused on reconnect as on a first connect.
    void reconnectingRefusesAChangedHostKey() {
        connectBrowser(server, at(QStringLiteral("inner")));
        QVERIFY(showWindow());
        server.killSessions();
        QString error;
        // The server comes back under new host keys, so the next connection meets a key that
        // differs from the known one.
        QVERIFY2(server.restartWithNewHostKeys(&error), qPrintable(error));
        // The refresh runs on the killed sessions and fails, which raises the banner.
        const auto refresh = start(browser->refresh());
        QVERIFY(waitUntil([&] { return showsLoss() && refresh->done; }));
        QTest::mouseClick(bannerButton(), Qt::LeftButton);
        // Reconnect ends not connected, with the host-key mismatch recorded in place of a loss.
        QVERIFY(waitUntil([&] { return !browser->isBusy() && !browser->isConnected(); }));
        QVERIFY(browser->hostKeyMismatch().has_value());
        QVERIFY(browser->errorMessage()->startsWith(QStringLiteral("The host key for ")));
    }
};

VORREL_TEST(LostConnectionTest)
#include "LostConnectionTest.moc"
