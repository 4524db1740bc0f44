/*
 * Connects real SFTPService sessions to a local test server and checks what the host-key trust
 * layer keeps in the application's settings. Each test starts from an empty known-hosts value,
 * connects through the connect helper, then decodes the stored bytes to inspect the record for the
 * server's host:port. The tests cover recording on first use, RSA fingerprints, one entry per
 * port, and refusal of a changed key until KnownHostsStore::shared().forget drops it. One server,
 * started in initTestCase, serves every test, so a restart with other keys or options carries into
 * the tests that run after it.
 */
#include "service/SFTPService.h"
#include "service/UserMessage.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "trust/KnownHostsStore.h"

#include <QSettings>
#include <QTest>

namespace {

// Raw value under KnownHostsStore::key, read from the same settings scope the store writes, so
// tests can compare bytes before and after a connection.
QByteArray storedBytes() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
        .value(KnownHostsStore::key)
        .toByteArray();
}

KnownHostsStore::Table storedTable() {
    return KnownHostsStore::decode(storedBytes());
}

} // namespace

class HostKeyTrustTest : public QObject {
    Q_OBJECT

    TestServer server;

    QString entry() const { return KnownHostsStore::entryKey(server.host(), server.port()); }

    // Opens a fresh SFTPService for a single connection and returns its failure. If none was
    // reported but the service did not reach connected, it returns a runtime_error instead. A null
    // pointer means success, hence QVERIFY(!connect(...)).
    std::exception_ptr connect(const TestServer& target) {
        SFTPService service;
        auto error = failureOf(target.connectService(service));
        if (!error && service.state() != SFTPService::State::connected)
            return std::make_exception_ptr(std::runtime_error("not connected"));
        return error;
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    // Clears the stored table before every test, so each first connection is a first use and table
    // sizes count only this test's entries.
    void init() {
        QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).remove(KnownHostsStore::key);
    }

    void firstConnectionRecordsTheKeyAndTheSecondTrustsIt() {
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        QVERIFY(!connect(server));
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

        const KnownHostsStore::Record record = storedTable().value(entry());
        QCOMPARE(record.sha256, server.hostKeyFingerprint(QStringLiteral("ed25519")));
        QVERIFY(record.sha256.startsWith(QLatin1String("SHA256:")));
        QCOMPARE(record.keyType, QStringLiteral("ssh-ed25519"));
        QVERIFY(record.firstSeen >= before && record.firstSeen <= after);

        // A second connection must find the key trusted and leave the stored bytes untouched,
        // firstSeen included.
        const QByteArray stored = storedBytes();
        QVERIFY(!connect(server));
        QCOMPARE(storedBytes(), stored);
    }

    void rsaHostKeysAreFingerprintedLikeOpenSSH() {
        // With only an RSA host key the server presents ssh-rsa under the same host:port entry;
        // the default options are restored at the end for the tests that follow.
        TestServer::Options rsaOnly;
        rsaOnly.hostKeyTypes = QStringList{QStringLiteral("rsa")};
        QString error;
        QVERIFY2(server.restart(rsaOnly, &error), qPrintable(error));
        QVERIFY(!connect(server));
        const KnownHostsStore::Record record = storedTable().value(entry());
        QCOMPARE(record.sha256, server.hostKeyFingerprint(QStringLiteral("rsa")));
        QCOMPARE(record.keyType, QStringLiteral("ssh-rsa"));
        QVERIFY2(server.restart(TestServer::Options(), &error), qPrintable(error));
    }

    void anotherPortIsItsOwnEntry() {
        TestServer other;
        VORREL_START_SERVER(other);
        QVERIFY(!connect(server));
        QVERIFY(!connect(other));
        const KnownHostsStore::Table table = storedTable();
        // Two entries, one per port on the same host; the count holds only because init emptied
        // the table.
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.value(KnownHostsStore::entryKey(other.host(), other.port())).sha256,
                 other.hostKeyFingerprint());
        QCOMPARE(table.value(entry()).sha256, server.hostKeyFingerprint());
    }

    void changedKeyIsRefusedBeforeAuthenticationUntilForgotten() {
        QVERIFY(!connect(server));
        const QString pinned = server.hostKeyFingerprint();
        const QByteArray stored = storedBytes();

        QString error;
        // New host keys on the same host and port, so the fingerprint recorded by the first
        // connection is now pinned and differs from the one presented.
        QVERIFY2(server.restartWithNewHostKeys(&error), qPrintable(error));
        const QString presented = server.hostKeyFingerprint();
        QVERIFY(presented != pinned);
        // Only log lines written after this point are searched, so requests from the first
        // connection don't count.
        const int logBefore = server.serverLog().size();

        SFTPService service;
        const auto refused = failureOf(server.connectService(service));
        QCOMPARE(
            userMessage(refused, connectFallback(server.host(), QString::number(server.port()))),
            QStringLiteral("The host key for 127.0.0.1:%1 has changed. This could mean the server "
                           "was reinstalled — or that the connection is being intercepted. "
                           "Connection refused.\nPinned %2\nPresented %3\nIf you trust this "
                           "change, forget the saved key for this host and reconnect.")
                .arg(server.port())
                .arg(pinned, presented));
        QCOMPARE(service.state(), SFTPService::State::closed);
        QCOMPARE(storedBytes(), stored);
        // No credential was offered: the server never saw an authentication request.
        QVERIFY(!server.serverLog().mid(logBefore).contains(QLatin1String("userauth-request")));

        // Forgetting the entry turns the next connection into a first use again: it records the
        // presented fingerprint and goes on to authentication.
        KnownHostsStore::shared().forget(server.host(), server.port());
        QVERIFY(!connect(server));
        QCOMPARE(storedTable().value(entry()).sha256, presented);
        QVERIFY(server.serverLog().mid(logBefore).contains(QLatin1String("userauth-request")));
    }
};

VORREL_TEST(HostKeyTrustTest)
#include "HostKeyTrustTest.moc"
