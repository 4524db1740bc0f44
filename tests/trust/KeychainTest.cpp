/*
 * Exercises the Keychain wrapper against a running secret service. The tests check the service
 * names and account format, that save replaces an existing item, that empty differs from absent,
 * that services and accounts are kept apart, and that stored bytes that are not text read as
 * absent. Each test uses its own random account, so items from earlier runs or other tests never
 * collide. A second class runs separately without a session bus and checks that saving throws a
 * KeychainError while reading yields nothing.
 */
#include "trust/Keychain.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/KeychainError.h"

#include <QTest>
#include <qt5keychain/keychain.h>

namespace {

// A new random UUID per call, formatted by Keychain::account (upper case, no braces, as
// namesAndAccounts checks).
QString freshAccount() {
    return Keychain::account(QUuid::createUuid());
}

} // namespace

class KeychainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { VORREL_REQUIRE_SECRET_SERVICE(); }

    void namesAndAccounts() {
        QCOMPARE(Keychain::passwordService(), QStringLiteral("com.lumet.vorrel.server-password"));
        QCOMPARE(Keychain::passphraseService(), QStringLiteral("com.lumet.vorrel.key-passphrase"));
        QCOMPARE(Keychain::privateKeyService(), QStringLiteral("com.lumet.vorrel.private-key"));
        const QUuid id =
            QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        QCOMPARE(Keychain::account(id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    }

    void saveReplaces() {
        const QString account = freshAccount();
        Keychain::save(QStringLiteral("first"), Keychain::passwordService(), account);
        // The second save goes to the same service and account, so it must replace the first. The
        // non-ASCII text also checks that characters beyond ASCII come back intact.
        Keychain::save(QStringLiteral("sécond"), Keychain::passwordService(), account);
        QCOMPARE(Keychain::read(Keychain::passwordService(), account),
                 std::optional(QStringLiteral("sécond")));
        // One item only: after one delete nothing is left.
        Keychain::remove(Keychain::passwordService(), account);
        QCOMPARE(Keychain::read(Keychain::passwordService(), account), std::nullopt);
    }

    void emptyIsNotAbsent() {
        const QString account = freshAccount();
        // An account never written reads as nullopt, while a saved empty string reads as an
        // engaged optional holding an empty QString.
        QCOMPARE(Keychain::read(Keychain::passphraseService(), account), std::nullopt);
        Keychain::save(QString(), Keychain::passphraseService(), account);
        QCOMPARE(Keychain::read(Keychain::passphraseService(), account), std::optional(QString()));
    }

    void servicesAndAccountsAreSeparate() {
        const QString a = freshAccount();
        const QString b = freshAccount();
        Keychain::save(QStringLiteral("key text"), Keychain::privateKeyService(), a);
        QCOMPARE(Keychain::read(Keychain::privateKeyService(), b), std::nullopt);
        QCOMPARE(Keychain::read(Keychain::passwordService(), a), std::nullopt);
        // Removing the password item for account a must leave a's private-key item in place.
        Keychain::remove(Keychain::passwordService(), a);
        QCOMPARE(Keychain::read(Keychain::privateKeyService(), a),
                 std::optional(QStringLiteral("key text")));
        // Deleting what is not there is no error.
        Keychain::remove(Keychain::passwordService(), b);
    }

    void bytesThatAreNotTextReadAsAbsent() {
        const QString account = freshAccount();
        QKeychain::WritePasswordJob job(Keychain::passwordService());
        // Auto-delete is off because the job lives on the stack and its error() is read after
        // finished; left on, QKeychain would schedule the job's deletion once it finishes.
        job.setAutoDelete(false);
        job.setKey(account);
        // Written with QKeychain directly, bypassing Keychain::save, so the item holds raw binary
        // data that Keychain::read must report as absent rather than as text.
        job.setBinaryData(QByteArray("\xff\xfe\x80", 3));
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        // Blocks in a local event loop until the job's finished signal quits it.
        loop.exec();
        QCOMPARE(job.error(), QKeychain::NoError);
        QCOMPARE(Keychain::read(Keychain::passwordService(), account), std::nullopt);
    }
};

// Run on its own against a session bus that does not exist.
class KeychainUnavailableTest : public QObject {
    Q_OBJECT

private slots:
    void savesFailAndReadsAreAbsent() {
        const QString account = freshAccount();
        bool thrown = false;
        try {
            Keychain::save(QStringLiteral("secret"), Keychain::passwordService(), account);
        } catch (const KeychainError& error) {
            thrown = true;
            QVERIFY2(error.description().startsWith(
                         QLatin1String("Couldn't save the password to the keychain (error ")),
                     qPrintable(error.description()));
            // The message must end with the numeric status from error.status(), which must also be
            // non-zero.
            QVERIFY(
                error.description().endsWith(QStringLiteral("(error %1).").arg(error.status())));
            QVERIFY(error.status() != 0);
        }
        QVERIFY(thrown);
        // A failed save leaves nothing to read. remove is called unguarded, so it must not throw
        // when the keychain cannot be reached.
        QCOMPARE(Keychain::read(Keychain::passwordService(), account), std::nullopt);
        Keychain::remove(Keychain::passwordService(), account);
    }
};

VORREL_TEST(KeychainTest)
VORREL_TEST_ON_REQUEST(KeychainUnavailableTest)
#include "KeychainTest.moc"
