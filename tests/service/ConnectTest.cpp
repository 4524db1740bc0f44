/*
 * Exercises SFTPService's connection lifecycle against one TestServer that is started once for the
 * whole class. It covers password and key logins, key and credential refusals, server-side
 * refusals, disconnects that must not wait on a stalled or silent server, host-key recording and
 * socket options. Each test builds its own SFTPService and connects through the connect helper.
 * Failures are judged by the sentence userMessage produces with the connect fallback. init clears
 * the stored host-key table before every test, and tests that restart or pause the server put it
 * back so later tests find the default server.
 */
#include "service/SFTPService.h"
#include "service/SFTPServiceError.h"
#include "service/UserMessage.h"
#include "support/Await.h"
#include "support/PrivateAccountHome.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/TestServer.h"
#include "trust/KnownHostsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// Lets addColumn and QFETCH carry TestServer::ClientKey values in data-driven rows.
Q_DECLARE_METATYPE(TestServer::ClientKey)

namespace {

// Expected sentence for every key that cannot be loaded: malformed, of a type the service refuses,
// or encrypted with a wrong, empty or absent passphrase.
const QString privateKeyInvalid = QStringLiteral(
    "That private key couldn’t be loaded. It must be an OpenSSH ed25519 or RSA key; if it’s "
    "encrypted, check the passphrase.");
const QString connectionLost = QStringLiteral("The connection to the server was lost.");

} // namespace

class ConnectTest : public QObject {
    Q_OBJECT

    TestServer server;

    // Connects to the shared test server and returns any failure as an exception pointer. A null
    // pointer means the connection succeeded, which is what the tests' QVERIFY(!connect(...))
    // checks rely on.
    std::exception_ptr connect(SFTPService& service, const SFTPCredential& credential,
                               const QString& user = TestServer::userName()) {
        return failureOf(service.connect(server.host(), server.port(), user, credential));
    }
    // Turns a connect failure into its user-facing sentence. The fallback names the server's host
    // and port and appears when the error carries no more specific sentence.
    QString connectMessage(const std::exception_ptr& error) {
        return userMessage(error, connectFallback(server.host(), QString::number(server.port())));
    }

private slots:
    // Started once and reused by every test, so tests that restart it with other options must
    // restore the defaults.
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        // Removes the stored host-key table so each test starts with no recorded host and can
        // check whether connecting wrote one.
        QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).remove(KnownHostsStore::key);
    }

    void passwordLogin() {
        SFTPService service;
        // A new service starts closed; a successful connect must move it to connected.
        QCOMPARE(service.state(), SFTPService::State::closed);
        const auto error = connect(service, TestServer::passwordCredential());
        QVERIFY2(!error, qPrintable(connectMessage(error)));
        QCOMPARE(service.state(), SFTPService::State::connected);
        // freshFolder gives an empty folder, so the listing holds exactly the one file written
        // here.
        const QString folder = server.freshFolder(QStringLiteral("login"));
        server.writeFile(folder + QStringLiteral("/hello.txt"), "hi");
        const QVector<RemoteFile> entries = await(service.listDirectory(folder));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QStringLiteral("hello.txt"));
    }

    void keyLogin_data() {
        QTest::addColumn<TestServer::ClientKey>("key");
        QTest::addColumn<bool>("withPassphrase");
        // The expected kind is kept as an int and compared through int casts, so the column needs
        // no metatype for SSHAuthMethod::Kind.
        QTest::addColumn<int>("kind");
        QTest::newRow("ed25519") << TestServer::ClientKey::ed25519 << false
                                 << int(SSHAuthMethod::Kind::ed25519);
        QTest::newRow("ed25519 encrypted")
            << TestServer::ClientKey::ed25519Encrypted << true << int(SSHAuthMethod::Kind::ed25519);
        QTest::newRow("rsa after the ed25519 attempt")
            << TestServer::ClientKey::rsa << false << int(SSHAuthMethod::Kind::rsa);
    }
    void keyLogin() {
        QFETCH(TestServer::ClientKey, key);
        QFETCH(bool, withPassphrase);
        QFETCH(int, kind);
        // Unencrypted keys get an empty-string passphrase rather than std::nullopt. These rows
        // therefore also show that an empty passphrase does not stop an unencrypted key from
        // loading.
        const auto passphrase = withPassphrase ? std::optional(TestServer::clientKeyPassphrase())
                                               : std::optional<QString>(QString());
        const SFTPCredential credential =
            SFTPCredential::privateKey(TestServer::clientKeyText(key), passphrase);
        // The authentication method is built from the credential and user alone, before any
        // connection, and its kind must match the row's key type.
        QCOMPARE(int(SFTPService::authenticationMethod(credential, TestServer::userName()).kind()),
                 kind);

        SFTPService service;
        const auto error = connect(service, credential);
        QVERIFY2(!error, qPrintable(connectMessage(error)));
        QCOMPARE(service.state(), SFTPService::State::connected);
    }

    void unusableKeysAreRefusedBeforeConnecting_data() {
        QTest::addColumn<QString>("pem");
        QTest::addColumn<std::optional<QString>>("passphrase");
        const QString encrypted =
            TestServer::clientKeyText(TestServer::ClientKey::ed25519Encrypted);
        // The three passphrase rows give the same encrypted key a wrong value, an empty string and
        // no value at all; each must fail with the same sentence.
        QTest::newRow("wrong passphrase") << encrypted << std::optional(QStringLiteral("not it"));
        QTest::newRow("empty passphrase") << encrypted << std::optional(QString());
        QTest::newRow("no passphrase") << encrypted << std::optional<QString>();
        // The remaining rows are inputs the service does not accept as a private key: an ECDSA
        // key, an RSA key in PEM form, plain text and a public-key line.
        QTest::newRow("ecdsa") << TestServer::clientKeyText(TestServer::ClientKey::ecdsa)
                               << std::optional<QString>();
        QTest::newRow("rsa in PEM")
            << TestServer::clientKeyText(TestServer::ClientKey::rsaPem) << std::optional<QString>();
        QTest::newRow("not a key") << QStringLiteral("hello") << std::optional<QString>();
        QTest::newRow("public key") << QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIP test")
                                    << std::optional<QString>();
    }
    void unusableKeysAreRefusedBeforeConnecting() {
        QFETCH(QString, pem);
        QFETCH(std::optional<QString>, passphrase);
        SFTPService service;
        const auto error = connect(service, SFTPCredential::privateKey(pem, passphrase));
        QVERIFY(error);
        QCOMPARE(connectMessage(error), privateKeyInvalid);
        // The refusal leaves the service closed, the same as before the attempt.
        QCOMPARE(service.state(), SFTPService::State::closed);
        // Refused while building the method: no host key was recorded, nothing was dialled.
        QVERIFY(!QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
                     .contains(KnownHostsStore::key));
    }

    void wrongPassword() {
        SFTPService service;
        const auto error = connect(service, SFTPCredential::password(QStringLiteral("wrong")));
        // A rejected password maps to its own sentence and leaves the service closed, ready for
        // another attempt.
        QCOMPARE(connectMessage(error), QStringLiteral("Incorrect username or password."));
        QCOMPARE(service.state(), SFTPService::State::closed);
    }

    void passwordsTurnedOffOnTheServer() {
        TestServer::Options options;
        options.passwordAuthentication = false;
        QString error;
        // Restarts the shared server with password login turned off; the restart at the end puts
        // the default options back for later tests.
        QVERIFY2(server.restart(options, &error), qPrintable(error));
        SFTPService service;
        const auto refused = connect(service, TestServer::passwordCredential());
        QCOMPARE(connectMessage(refused),
                 QStringLiteral(
                     "The server refused these credentials. Check your username and password."));
        // Keys still work.
        const auto keyed = connect(service, SFTPCredential::privateKey(TestServer::clientKeyText(
                                                TestServer::ClientKey::ed25519)));
        // The same service object that was just refused now connects with a key, so a refused
        // attempt leaves it reusable.
        QVERIFY(!keyed);
        QVERIFY2(server.restart(TestServer::Options(), &error), qPrintable(error));
    }

    void refusedSubsystemLeavesTheConnectionHalfOpen() {
        TestServer::Options options;
        options.sftpSubsystem = false;
        QString error;
        QVERIFY2(server.restart(options, &error), qPrintable(error));
        // The guard restores the default server however the test ends, including when a QCOMPARE
        // below returns early.
        const auto restore = qScopeGuard([&] { server.restart(TestServer::Options(), &error); });

        SFTPService service;
        const auto failure = connect(service, TestServer::passwordCredential());
        // Without an SFTP subsystem the failure is reported as a lost connection, yet the service
        // is left halfOpen rather than closed.
        QCOMPARE(connectMessage(failure), connectionLost);
        QCOMPARE(service.state(), SFTPService::State::halfOpen);
        // A halfOpen service still refuses file operations as not connected; with an empty
        // fallback, the sentence can only come from the error itself.
        QCOMPARE(userMessage(failureOf(service.listDirectory(QStringLiteral("/"))), QString()),
                 QStringLiteral("Not connected to a server."));
        // Only an explicit disconnect takes the half-open service back to closed.
        await(service.disconnect());
        QCOMPARE(service.state(), SFTPService::State::closed);
    }

    void closedPortGivesTheConnectFallback() {
        int port = 0;
        {
            // Listening on port 0 makes the system pick a free port. Leaving the block closes the
            // probe, so nothing listens there when the service dials it.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        SFTPService service;
        const auto error =
            failureOf(service.connect(QStringLiteral("127.0.0.1"), port, TestServer::userName(),
                                      SFTPCredential::password(QStringLiteral("x"))));
        QVERIFY(error);
        // The expected sentence is the connect fallback itself, filled with the same address and
        // port. A refused TCP connection therefore carries no more specific message.
        QCOMPARE(
            userMessage(error, connectFallback(QStringLiteral("127.0.0.1"), QString::number(port))),
            QStringLiteral("Couldn’t connect to 127.0.0.1:%1. Check the address, port, and "
                           "that the server is running.")
                .arg(port));
        QCOMPARE(service.state(), SFTPService::State::closed);
    }

    void operationsNeedAChannel() {
        SFTPService service;
        // A service that never connected refuses both operations with the not-connected sentence
        // instead of the folder-load fallback.
        for (const auto& error : {failureOf(service.listDirectory(QStringLiteral("/"))),
                                  failureOf(service.itemAttributes(QStringLiteral("/")))}) {
            QCOMPARE(userMessage(error, folderLoadFallback(QStringLiteral("/"))),
                     QStringLiteral("Not connected to a server."));
        }
    }

    void disconnectIsHarmlessWhenRepeated() {
        SFTPService service;
        // Disconnecting a service that never connected must not fail. Both the first disconnect
        // after a connection and a repeated one must leave the service closed.
        await(service.disconnect());
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        await(service.disconnect());
        QCOMPARE(service.state(), SFTPService::State::closed);
        await(service.disconnect());
        QCOMPARE(service.state(), SFTPService::State::closed);
        QCOMPARE(userMessage(failureOf(service.listDirectory(QStringLiteral("/"))), QString()),
                 QStringLiteral("Not connected to a server."));
    }

    void killedServerLosesTheConnectionUntilDisconnect() {
        SFTPService service;
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        const QString folder = server.freshFolder(QStringLiteral("killed"));
        // Ends the server side of the live session while the client still holds it.
        server.killSessions();

        const auto error = failureOf(service.listDirectory(folder));
        QCOMPARE(userMessage(error, folderLoadFallback(folder)), connectionLost);
        // The service does not notice by itself; the fields stay until disconnect.
        QCOMPARE(service.state(), SFTPService::State::connected);
        QCOMPARE(userMessage(failureOf(service.itemAttributes(folder)), QString()), connectionLost);

        await(service.disconnect());
        QCOMPARE(service.state(), SFTPService::State::closed);
        // After the disconnect a new connection works normally. The folder was created empty, so
        // its listing has no entries.
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        QCOMPARE(await(service.listDirectory(folder)).size(), 0);
    }

    void disconnectDoesNotWaitForAStalledServer() {
        SFTPService service;
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        const QString folder = server.freshFolder(QStringLiteral("stalled"));
        // Paused sessions leave requests unanswered; the guard resumes them however the test ends.
        server.pauseSessions();
        const auto resume = qScopeGuard([&] { server.resumeSessions(); });

        // start runs the request without waiting on it. After 300 ms it must still be pending,
        // which proves the server is stalled before the disconnect is timed.
        const auto listing = start(service.listDirectory(folder));
        QTest::qWait(300);
        QVERIFY(!listing->done);

        QElapsedTimer timer;
        timer.start();
        await(service.disconnect());
        QVERIFY2(timer.elapsed() < 5000, "disconnect waited for the stalled request");
        QCOMPARE(service.state(), SFTPService::State::closed);
        // The stalled request is ended by the disconnect and reports a lost connection rather than
        // staying suspended.
        QTRY_VERIFY(listing->done);
        QCOMPARE(userMessage(listing->error, folderLoadFallback(folder)), connectionLost);

        // Ends the old, paused session on the server before connecting again.
        server.killSessions();
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        QCOMPARE(await(service.listDirectory(folder)).size(), 0);
    }

    void theUsersOpenSSHFilesDoNotChooseTheHostKey() {
        // The user's OpenSSH knows this server only by its RSA key.
        PrivateAccountHome home;
        QString error;
        QVERIFY2(home.enter(&error), qPrintable(error));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
        QFile knownHosts(home.path() + QStringLiteral("/.ssh/known_hosts"));
        QVERIFY(knownHosts.open(QIODevice::WriteOnly));
        // Writes an OpenSSH known_hosts line of the form "[host]:port key" that lists only the
        // server's RSA host key.
        knownHosts.write("[127.0.0.1]:" + QByteArray::number(server.port()) + ' ' +
                         server.hostPublicKey(QStringLiteral("rsa")) + '\n');
        knownHosts.close();

        // Made after the switch, so that its thread sees the same home.
        SFTPService service;
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        // Reads back the host-key table that the service stored in QSettings during the connect.
        const auto table =
            KnownHostsStore::decode(QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
                                        .value(KnownHostsStore::key)
                                        .toByteArray());
        const auto record = table.value(KnownHostsStore::entryKey(server.host(), server.port()));
        // The stored record is the server's ed25519 key with its SHA-256 fingerprint, even though
        // the user's known_hosts lists only the RSA key.
        QCOMPARE(record.keyType, QStringLiteral("ssh-ed25519"));
        QCOMPARE(record.sha256, server.hostKeyFingerprint(QStringLiteral("ed25519")));
    }

    // Quitting or disconnecting while the server takes the connection and never answers: the
    // attempt ends at once instead of waiting out the connection time-out.
    void aHangingConnectionAttemptEndsAtOnce_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("disconnect") << false;
        QTest::newRow("quit") << true;
    }
    void aHangingConnectionAttemptEndsAtOnce() {
        QFETCH(bool, quit);
        // Held in a unique_ptr so that the quit row can destroy the service in the middle of the
        // attempt.
        auto service = std::make_unique<SFTPService>();
        // With the listener paused, the connection attempt hangs; after 500 ms it must still be
        // pending.
        server.pauseListener();
        auto resume = qScopeGuard([&] { server.resumeListener(); });
        const auto attempt = start(server.connectService(*service));
        QTest::qWait(500);
        QVERIFY(!attempt->done);

        QElapsedTimer timer;
        timer.start();
        // The quit row destroys the service and the disconnect row disconnects it. Either way, the
        // attempt must end with an error within 5000 ms.
        if (quit)
            service.reset();
        else
            await(service->disconnect());
        QVERIFY2(timer.elapsed() < 5000, "the attempt waited for the server");
        QTRY_VERIFY(attempt->done);
        QVERIFY(attempt->error);

        // The guard is dismissed and the listener is resumed by hand, so the server accepts
        // connections again before the reconnect below rather than at scope exit.
        resume.dismiss();
        server.resumeListener();
        // After quit the old service is gone, so a new one is built for the reconnect.
        if (quit)
            service = std::make_unique<SFTPService>();
        // Nothing of the interruption is left for the next attempt.
        QVERIFY(!connect(*service, TestServer::passwordCredential()));
        QCOMPARE(service->state(), SFTPService::State::connected);
    }

    // A request sent while a reply is still unacknowledged must not wait on Nagle's algorithm:
    // one request in flight at a time would stall at every chunk.
    void theConnectionsSocketSendsAtOnce() {
        SFTPService service;
        QVERIFY(!connect(service, TestServer::passwordCredential()));
        int sockets = 0;
        // Lists every descriptor of this process. getpeername fails for anything that is not a
        // connected socket, so those descriptors, and sockets to other peers, are skipped.
        const QStringList descriptors =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
        for (const QString& name : descriptors) {
            const int descriptor = name.toInt();
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
                peer.sin_family != AF_INET || ntohs(peer.sin_port) != server.port())
                continue;
            int noDelay = 0;
            socklen_t length = sizeof noDelay;
            // Each socket to the server's port must have TCP_NODELAY set.
            QCOMPARE(::getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
            QVERIFY(noDelay);
            ++sockets;
        }
        // Exactly one such socket must exist, so the check cannot pass with no sockets at all.
        QCOMPARE(sockets, 1);
    }

    void destroyingTheServiceEndsEveryWaitingOperation() {
        auto service = std::make_unique<SFTPService>();
        QVERIFY(!connect(*service, TestServer::passwordCredential()));
        const QString folder = server.freshFolder(QStringLiteral("teardown"));
        server.pauseSessions();
        const auto resume = qScopeGuard([&] { server.resumeSessions(); });
        const auto listing = start(service->listDirectory(folder));
        const auto stat = start(service->itemAttributes(folder));
        // Two requests are left pending against paused sessions; the 100 ms wait lets them go out
        // before the service is destroyed.
        QTest::qWait(100);
        // No event loop runs between this reset and the checks below, so destroying the service
        // must itself complete both pending operations.
        service.reset();
        // Ended, not left suspended: nothing waits on a service that is gone.
        QVERIFY(listing->done && listing->error);
        QVERIFY(stat->done && stat->error);
        // Ends the paused session that the destroyed service left on the server.
        server.killSessions();
    }

    void secretsStayOutOfErrorsAndLogs() {
        SFTPService service;
        const auto error =
            connect(service, SFTPCredential::password(TestServer::password() + QLatin1Char('x')));
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            QVERIFY(!QString::fromUtf8(e.what()).contains(TestServer::password()));
        }
        // The password must not appear in the test server's log either.
        QVERIFY(!server.serverLog().contains(TestServer::password()));
    }
};

VORREL_TEST(ConnectTest)
#include "ConnectTest.moc"
