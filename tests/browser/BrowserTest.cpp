/*
 * Tests SFTPBrowser against a TestServer started once for the class, awaiting each asynchronous
 * call with await(). It covers how port text is parsed and refused before any dial, login and
 * connect errors, the start folder's fallback to the root, navigation and going up, failures that
 * keep the shown folder, disconnect, change signals for equal values, and the visible list that
 * sort, hidden-file and filter settings reshape locally, sorting large folders in the background.
 * Connections are counted from the server's log, and SFTP traffic from its SFTP log, so each test
 * works in its own freshFolder.
 */
#include "browser/SFTPBrowser.h"
#include "browser/VisibleEntriesModel.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Expected message for every refused port text.
const QString portSentence = QStringLiteral("Port must be a number between 1 and 65535.");

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT

    TestServer server;

    int connectionsLogged() const {
        // Each connection the server accepts is logged once with this phrase.
        return server.serverLog().count(QLatin1String("Connection from"));
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void portText_data() {
        QTest::addColumn<QString>("text");
        // A port of 0 marks text that must be refused.
        QTest::addColumn<int>("port"); // 0: refused
        // A plus sign and leading zeros are accepted; spaces, letters, a minus, a bare sign,
        // non-ASCII digits, 0, 65536 and values too long for any integer are refused.
        QTest::newRow("plain") << QStringLiteral("22") << 22;
        QTest::newRow("plus sign") << QStringLiteral("+22") << 22;
        QTest::newRow("bounds") << QStringLiteral("65535") << 65535;
        QTest::newRow("one") << QStringLiteral("1") << 1;
        QTest::newRow("leading zeros") << QStringLiteral("0022") << 22;
        QTest::newRow("leading space") << QStringLiteral(" 22") << 0;
        QTest::newRow("trailing letter") << QStringLiteral("22a") << 0;
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("too large") << QStringLiteral("65536") << 0;
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("negative") << QStringLiteral("-22") << 0;
        QTest::newRow("sign only") << QStringLiteral("+") << 0;
        QTest::newRow("overflow") << QStringLiteral("99999999999999999999999") << 0;
        QTest::newRow("other digits") << QStringLiteral("٢٢") << 0;
    }
    void portText() {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(SFTPBrowser::portNumber(text), port ? std::optional(port) : std::nullopt);
    }

    // Refused text sets the port message without a busy change, and the server logs no connection.
    void refusedPortsNeverDial() {
        SFTPBrowser browser;
        server.fillLogin(browser);
        const int before = connectionsLogged();
        for (const QString& text : {QStringLiteral(" 22"), QStringLiteral("22a"),
                                    QStringLiteral("0"), QStringLiteral("65536"), QString()}) {
            browser.setPort(text);
            QSignalSpy busy(&browser, &SFTPBrowser::isBusyChanged);
            await(browser.connect(QStringLiteral("/")));
            QCOMPARE(browser.errorMessage(), std::optional(portSentence));
            QCOMPARE(busy.count(), 0);
            QVERIFY(!browser.isConnected());
        }
        QCOMPARE(connectionsLogged(), before);
        // The log does show a connection that is made.
        browser.setPort(QString::number(server.port()));
        await(browser.connect(QStringLiteral("/")));
        QVERIFY(browser.isConnected());
        QTRY_COMPARE(connectionsLogged(), before + 1);
    }

    // Without key text the message asks for a file; unparsable text gives the load message; an
    // encrypted ed25519 key with its passphrase connects and clears the message.
    void privateKeyMethodNeedsKeyText() {
        SFTPBrowser browser;
        server.fillLogin(browser);
        browser.setAuthMethod(AuthMethod::privateKey);
        await(browser.connect(QStringLiteral("/")));
        QCOMPARE(browser.errorMessage(),
                 std::optional(QStringLiteral("Choose a private key file to connect with.")));
        browser.setPrivateKeyPEM(QStringLiteral("not a key"));
        await(browser.connect(QStringLiteral("/")));
        QCOMPARE(browser.errorMessage(),
                 std::optional(QStringLiteral(
                     "That private key couldn’t be loaded. It must be an OpenSSH "
                     "ed25519 or RSA key; if it’s encrypted, check the passphrase.")));
        QVERIFY(!browser.isConnected());
        QVERIFY(!browser.isBusy());

        browser.setPrivateKeyPEM(
            TestServer::clientKeyText(TestServer::ClientKey::ed25519Encrypted));
        browser.setPassphrase(TestServer::clientKeyPassphrase());
        await(browser.connect(QStringLiteral("/")));
        QVERIFY(browser.isConnected());
        QCOMPARE(browser.errorMessage(), std::nullopt);
    }

    void connectFailureNamesThePortAsTyped() {
        int closedPort = 0;
        {
            // The probe frees its port when the block ends, leaving a port nothing listens on.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        SFTPBrowser browser;
        server.fillLogin(browser);
        browser.setPort(QLatin1Char('+') + QString::number(closedPort));
        await(browser.connect(QStringLiteral("/")));
        // The message quotes the port as typed, plus sign included.
        QCOMPARE(browser.errorMessage(),
                 std::optional(
                     QStringLiteral("Couldn’t connect to 127.0.0.1:+%1. Check the address, port, "
                                    "and that the server is running.")
                         .arg(closedPort)));
        QVERIFY(!browser.isConnected());
        QVERIFY(!browser.isBusy());

        // A signed port that reads as the server's own connects.
        browser.setPort(QLatin1Char('+') + QString::number(server.port()));
        // An empty start folder opens the root.
        await(browser.connect(QString()));
        QVERIFY(browser.isConnected());
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));
    }

    // A missing or empty start folder opens "/" with no error message.
    void startFolderFallsBackToTheRoot_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("deleted") << QStringLiteral("/no/such/folder");
        QTest::newRow("empty") << QString();
    }
    void startFolderFallsBackToTheRoot() {
        QFETCH(QString, start);
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(start));
        QVERIFY(browser.isConnected());
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QVERIFY(!browser.entries().isEmpty());
        QVERIFY(!browser.isBusy());
    }

    void navigationAndGoingUp() {
        const QString folder = server.freshFolder(QStringLiteral("nav"));
        server.makeFolder(folder + QStringLiteral("/a/b"));
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(folder));
        QCOMPARE(browser.currentPath(), folder);
        QCOMPARE(browser.entries().size(), 1);

        // The trailing slash stays in currentPath, and goUp from ".../a/b/" gives ".../a".
        await(browser.navigate(folder + QStringLiteral("/a/b/")));
        QCOMPARE(browser.currentPath(), folder + QStringLiteral("/a/b/"));
        await(browser.goUp());
        QCOMPARE(browser.currentPath(), folder + QStringLiteral("/a"));

        await(browser.navigate(QStringLiteral("/tmp")));
        await(browser.goUp());
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));
        QSignalSpy busy(&browser, &SFTPBrowser::isBusyChanged);
        // At the root goUp does nothing, so no busy change is emitted.
        await(browser.goUp());
        QCOMPARE(busy.count(), 0);
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));

        // navigateIfChanged to the current path starts no load.
        QSignalSpy navigated(&browser, &SFTPBrowser::isBusyChanged);
        await(browser.navigateIfChanged(QStringLiteral("/")));
        QCOMPARE(navigated.count(), 0);
        await(browser.navigateIfChanged(folder));
        QCOMPARE(browser.currentPath(), folder);
    }

    // A failed load keeps the path and entries and sets a message; the next success clears it.
    void failedLoadKeepsTheFolderShown() {
        const QString folder = server.freshFolder(QStringLiteral("failed-load"));
        server.writeFile(folder + QStringLiteral("/kept"), {});
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(folder));
        const QVector<RemoteFile> entries = browser.entries();

        await(browser.navigate(folder + QStringLiteral("/gone")));
        QCOMPARE(browser.currentPath(), folder);
        QCOMPARE(browser.entries(), entries);
        QCOMPARE(
            browser.errorMessage(),
            std::optional(QStringLiteral("That file or folder no longer exists on the server.")));
        QVERIFY(!browser.isBusy());

        // A successful load clears the sentence.
        await(browser.refresh());
        QCOMPARE(browser.errorMessage(), std::nullopt);

        // After the sessions are killed, refresh reports a lost connection while isConnected stays
        // true and the entries stay.
        server.killSessions();
        await(browser.refresh());
        QCOMPARE(browser.errorMessage(),
                 std::optional(QStringLiteral("The connection to the server was lost.")));
        QVERIFY(browser.isConnected());
        QCOMPARE(browser.entries(), entries);
    }

    // Disconnect clears the folder, entries, visible entries and message, keeps the form fields
    // and filter, and closes the service.
    void disconnectResetsTheFolderAndKeepsTheForm() {
        const QString folder = server.freshFolder(QStringLiteral("disconnect"));
        server.writeFile(folder + QStringLiteral("/x"), {});
        SFTPBrowser browser;
        server.fillLogin(browser);
        browser.setFilterText(QStringLiteral("x"));
        await(browser.connect(folder));
        await(browser.navigate(folder + QStringLiteral("/missing")));
        QVERIFY(browser.errorMessage());

        await(browser.disconnect());
        QVERIFY(!browser.isConnected());
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));
        QVERIFY(browser.entries().isEmpty());
        QVERIFY(browser.visibleEntries().isEmpty());
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QCOMPARE(browser.host(), server.host());
        QCOMPARE(browser.password(), TestServer::password());
        QCOMPARE(browser.filterText(), QStringLiteral("x"));
        QCOMPARE(browser.service().state(), SFTPService::State::closed);
    }

    // Setting a property to its current value emits nothing; the checks after show defaults of
    // port 2222, user "demo" and path "/".
    void equalValuesNotifyNobody() {
        SFTPBrowser browser;
        QSignalSpy host(&browser, &SFTPBrowser::hostChanged);
        QSignalSpy field(&browser, &SFTPBrowser::sortFieldChanged);
        QSignalSpy visible(&browser, &SFTPBrowser::visibleEntriesChanged);
        browser.setHost(browser.host());
        browser.setSortField(FileSortField::name);
        browser.setShowHidden(false);
        QCOMPARE(host.count() + field.count() + visible.count(), 0);
        browser.setHost(QStringLiteral("other"));
        browser.setSortField(FileSortField::size);
        QCOMPARE(host.count(), 1);
        QCOMPARE(field.count(), 1);
        QCOMPARE(browser.port(), QStringLiteral("2222"));
        QCOMPARE(browser.username(), QStringLiteral("demo"));
        QCOMPARE(browser.currentPath(), QStringLiteral("/"));
    }

    void settingsReshapeTheListWithoutAListing() {
        const QString folder = server.freshFolder(QStringLiteral("settings"));
        server.writeFile(folder + QStringLiteral("/b-small"), "1");
        server.writeFile(folder + QStringLiteral("/a-large"), QByteArray(100, 'x'));
        server.writeFile(folder + QStringLiteral("/.hidden"), {});
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(folder));
        VisibleEntriesModel model(&browser);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The hidden file is not shown by default, and name order puts a-large first.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("a-large"));

        // Waits for the SFTP log to settle so later growth can only come from the settings below.
        QVERIFY(server.waitForQuietSftpLog());
        const int since = server.sftpLog().size();
        QSignalSpy changed(&browser, &SFTPBrowser::visibleEntriesChanged);
        browser.setSortField(FileSortField::size);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("b-small"));
        browser.setSortAscending(false);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("a-large"));
        browser.setShowHidden(true);
        QCOMPARE(model.rowCount(), 3);
        browser.setFilterText(QStringLiteral("SMALL"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data(VisibleEntriesModel::PathRole).toString(),
                 folder + QStringLiteral("/b-small"));
        QCOMPARE(model.rowOf(folder + QStringLiteral("/b-small")), 0);
        // One change signal per setting, and no new SFTP log entries: the list is reshaped without
        // listing the folder again.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(server.sftpLog().size(), since);
    }

    void largeFoldersSortInTheBackground() {
        const QString folder = server.freshFolder(QStringLiteral("large"));
        // Names are zero-padded to six digits so name order matches i; sizes are i % 97, so the
        // largest is 96.
        const int count = SFTPBrowser::backgroundSortThreshold + 10;
        for (int i = 0; i < count; ++i)
            server.writeFile(folder + QStringLiteral("/f%1").arg(i, 6, 10, QLatin1Char('0')),
                             QByteArray(i % 97, 'x'));
        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(waitUntil([&] { return browser.visibleEntries().size() == count; }));
        QCOMPARE(browser.visibleEntries().first().name, QStringLiteral("f000000"));

        // The window does not wait for the sort; the latest settings win.
        browser.setSortField(FileSortField::size);
        browser.setSortAscending(false);
        // Straight after the settings change the old order is still shown, because the sort runs
        // in the background.
        QCOMPARE(browser.visibleEntries().first().name, QStringLiteral("f000000"));
        QVERIFY(waitUntil([&] { return browser.visibleEntries().first().size == 96u; }));
        QCOMPARE(browser.visibleEntries().first().name, QStringLiteral("f000096"));
        // "f0000" matches f000000 through f000099, 100 entries.
        browser.setFilterText(QStringLiteral("f0000"));
        QVERIFY(waitUntil([&] { return browser.visibleEntries().size() == 100; }));
        // Sizes 0 tie (f000000, f000097) and keep the ascending name order at the end.
        QCOMPARE(browser.visibleEntries().last().name, QStringLiteral("f000097"));
    }
};

VORREL_TEST(BrowserTest)
#include "BrowserTest.moc"
