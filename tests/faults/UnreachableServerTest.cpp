#include "FaultTesting.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferTesting.h"
#include "trust/KnownHostsStore.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTest>

using namespace FaultTesting;
using namespace TransferTesting;

namespace {

QByteArray storedHosts() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
        .value(KnownHostsStore::key)
        .toByteArray();
}

} // namespace

// A server that stops answering, one that no longer takes connections, and one that comes back
// with another host key: the user is told which, nothing waits for ever, nothing is trusted
// behind the user's back, and the queue picks up again once a connection works.
class UnreachableServerTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPBrowser browser;
    LocalFolders local;

    QString connectSentence() const {
        return QStringLiteral("Couldn’t connect to 127.0.0.1:%1. Check the address, port, and "
                              "that the server is running.")
            .arg(server.port());
    }

    bool reconnect(const QString& folder) {
        await(browser.connect(folder));
        return browser.isConnected() && !browser.errorMessage() && browser.currentPath() == folder;
    }

    // A download of `bytes` from a fresh folder, queued and running.
    Transfer* runningDownload(const QString& name, const QByteArray& bytes, QString* remotePath,
                              QString* localPath) {
        const QString folder = server.freshFolder(name);
        const QString target = local.fresh(name);
        *remotePath = folder + QStringLiteral("/file.bin");
        *localPath = target + QStringLiteral("/file.bin");
        server.writeFile(*remotePath, bytes);
        await(browser.transfers().enqueueDownload(remoteFile(*remotePath), target));
        return browser.transfers().transfers().constLast();
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        server.fillLogin(browser);
    }

    void init() {
        QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).remove(KnownHostsStore::key);
        QVERIFY(reconnect(server.freshFolder(QStringLiteral("start"))));
    }

    void cleanup() {
        server.resumeSessions();
        browser.transfers().clearFinished();
    }

    void frozenServerLetsTheUserDisconnect() {
        const QByteArray bytes = pattern(32 * 1024 * 1024, 3);
        QString remotePath;
        QString localPath;
        Transfer* transfer =
            runningDownload(QStringLiteral("frozen"), bytes, &remotePath, &localPath);
        QVERIFY(until([&] { return transfer->bytesCompleted() > 0; }));

        server.pauseSessions();
        const auto resume = qScopeGuard([&] { server.resumeSessions(); });
        // A listing waits behind the copy on the frozen server.
        const auto listing = start(browser.refresh());
        const auto leaving = start(browser.disconnect());
        // All of it ends while the server is still frozen.
        QVERIFY(until([&] { return leaving->done && listing->done && transfer->isFinished(); }));
        QVERIFY(!browser.isConnected());
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QCOMPARE(transfer->state(), Transfer::State::failed);
        // Cut off in its request, or (when its last reply was already on the way) at its next
        // one, after the connection had closed.
        QVERIFY2(QStringList({connectionLost, QStringLiteral("Not connected to a server.")})
                     .contains(transfer->failureMessage().value_or(QString())),
                 qPrintable(transfer->failureMessage().value_or(QString())));
        const QByteArray part = readLocal(localPath);
        QCOMPARE(qint64(part.size()), transfer->bytesCompleted());
        QVERIFY(part.size() < bytes.size());
        QVERIFY(part == bytes.left(part.size()));

        server.resumeSessions();
        const QString folder = RemotePath::deletingLastComponent(remotePath);
        QVERIFY(reconnect(folder));
        QCOMPARE(browser.entries().size(), 1);
        browser.transfers().retry(transfer);
        QVERIFY(drained(browser.transfers()));
        QCOMPARE(transfer->state(), Transfer::State::completed);
        QVERIFY(readLocal(localPath) == bytes);
        QVERIFY(server.readFile(remotePath) == bytes);
    }

    void frozenServerNeverHoldsADisconnectBack_data() {
        QTest::addColumn<bool>("folderLeftOpen");
        // A refresh the user starts just before disconnecting: its request has not reached the
        // worker yet.
        QTest::newRow("request queued just before") << false;
        // A listing between two of its requests, waiting for this thread: nothing is in flight,
        // but the folder is open on the server.
        QTest::newRow("folder open between requests") << true;
    }
    void frozenServerNeverHoldsADisconnectBack() {
        QFETCH(bool, folderLeftOpen);
        const QString folder = server.freshFolder(QStringLiteral("frozen-idle"));
        for (int i = 0; i < 2000; ++i)
            server.writeFile(folder + QStringLiteral("/f%1").arg(i), {});
        QVERIFY(reconnect(folder));
        QVERIFY(server.waitForQuietSftpLog());

        std::shared_ptr<Outcome<void>> listing;
        if (folderLeftOpen) {
            const int since = server.sftpLog().size();
            listing = start(browser.refresh());
            QVERIFY(
                stepUntilLogged(server, QStringLiteral("readdir \"%1\"").arg(folder), 1, since));
            // Without this thread the listing stands still once its batch is read.
            QVERIFY(logStandsStill(server));
        }
        server.pauseSessions();
        const auto resume = qScopeGuard([&] { server.resumeSessions(); });
        if (!folderLeftOpen)
            listing = start(browser.refresh());
        const auto leaving = start(browser.disconnect());
        QVERIFY(until([&] { return leaving->done && listing->done; }));
        QVERIFY(!browser.isConnected());
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QVERIFY(!browser.isBusy());

        server.resumeSessions();
        QVERIFY(reconnect(folder));
        QCOMPARE(browser.entries().size(), 2000);
    }

    void refusedReconnectSaysSoUntilTheServerIsBack() {
        const QString folder = server.freshFolder(QStringLiteral("refused"));
        server.writeFile(folder + QStringLiteral("/a.txt"), "a");
        const QString target = local.fresh(QStringLiteral("refused"));
        QVERIFY(reconnect(folder));
        const QByteArray stored = storedHosts();

        // Nothing listens on the port any more.
        server.stop();
        await(browser.refresh());
        QCOMPARE(browser.errorMessage(), std::optional(connectionLost));
        await(browser.connect(folder));
        QVERIFY(!browser.isConnected());
        QVERIFY(!browser.isBusy());
        QCOMPARE(browser.errorMessage(), std::optional(connectSentence()));
        QCOMPARE(browser.service().state(), SFTPService::State::closed);
        // A transfer meanwhile fails at once and touches nothing.
        await(browser.transfers().enqueueDownload(remoteFile(folder + QStringLiteral("/a.txt")),
                                                  target));
        Transfer* transfer = browser.transfers().transfers().constLast();
        QVERIFY(drained(browser.transfers()));
        QCOMPARE(transfer->failureMessage(),
                 std::optional(QStringLiteral("Not connected to a server.")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/a.txt")));

        // Back on the same port with the same key: trusted as before, and the queue goes on.
        QString error;
        QVERIFY2(server.restart(TestServer::Options(), &error), qPrintable(error));
        QVERIFY(reconnect(folder));
        QCOMPARE(storedHosts(), stored);
        browser.transfers().retry(transfer);
        QVERIFY(drained(browser.transfers()));
        QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(readLocal(target + QStringLiteral("/a.txt")), QByteArray("a"));
    }

    void changedHostKeyOnReconnectIsRefused() {
        const QString folder = server.freshFolder(QStringLiteral("rekeyed"));
        server.writeFile(folder + QStringLiteral("/a.txt"), "a");
        const QString target = local.fresh(QStringLiteral("rekeyed"));
        QVERIFY(reconnect(folder));
        const QString pinned = server.hostKeyFingerprint();
        const QByteArray stored = storedHosts();
        QCOMPARE(KnownHostsStore::decode(stored)
                     .value(KnownHostsStore::entryKey(server.host(), server.port()))
                     .sha256,
                 pinned);

        QString error;
        QVERIFY2(server.restartWithNewHostKeys(&error), qPrintable(error));
        const QString presented = server.hostKeyFingerprint();
        QVERIFY(presented != pinned);
        const QString refusal =
            QStringLiteral("The host key for 127.0.0.1:%1 has changed. This could mean the server "
                           "was reinstalled — or that the connection is being intercepted. "
                           "Connection refused.\nPinned %2\nPresented %3\nIf you trust this "
                           "change, forget the saved key for this host and reconnect.")
                .arg(server.port())
                .arg(pinned, presented);
        const int logBefore = server.serverLog().size();

        // Refused every time, with the record kept and no credential sent.
        for (int attempt = 0; attempt < 2; ++attempt) {
            await(browser.connect(folder));
            QVERIFY(!browser.isConnected());
            QCOMPARE(browser.errorMessage(), std::optional(refusal));
            QCOMPARE(browser.service().state(), SFTPService::State::closed);
            QCOMPARE(storedHosts(), stored);
        }
        QVERIFY(!server.serverLog().mid(logBefore).contains(QLatin1String("userauth-request")));
        await(browser.transfers().enqueueDownload(remoteFile(folder + QStringLiteral("/a.txt")),
                                                  target));
        Transfer* transfer = browser.transfers().transfers().constLast();
        QVERIFY(drained(browser.transfers()));
        QCOMPARE(transfer->failureMessage(),
                 std::optional(QStringLiteral("Not connected to a server.")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/a.txt")));

        // Only the user's choice trusts the new key.
        KnownHostsStore::shared().forget(server.host(), server.port());
        QVERIFY(reconnect(folder));
        QCOMPARE(KnownHostsStore::decode(storedHosts())
                     .value(KnownHostsStore::entryKey(server.host(), server.port()))
                     .sha256,
                 presented);
        browser.transfers().retry(transfer);
        QVERIFY(drained(browser.transfers()));
        QCOMPARE(readLocal(target + QStringLiteral("/a.txt")), QByteArray("a"));
    }
};

VORREL_TEST(UnreachableServerTest)
#include "UnreachableServerTest.moc"
