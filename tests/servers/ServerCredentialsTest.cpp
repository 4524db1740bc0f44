#include "servers/ServerCredentials.h"
#include "servers/SavedServer.h"
#include "service/OptionalMetaTypes.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"

#include <QTest>

namespace {

const std::optional<QString> none;
const QString oldPassword = QStringLiteral("old password");
const QString oldPassphrase = QStringLiteral("old passphrase");
const QString oldKey = QStringLiteral("old key");
const QString typedPassword = QStringLiteral("typed password");
const QString typedPassphrase = QStringLiteral("typed passphrase");
const QString typedKey = QStringLiteral("typed key");

enum class Action { createServer, updateServer };

std::optional<QString> saved(const QString& service, const QUuid& id) {
    return Keychain::read(service, Keychain::account(id));
}

// A server with all three items in the keychain, so that a row shows what is kept, written and
// forgotten.
QUuid serverWithEverySecret() {
    const QUuid id = QUuid::createUuid();
    const QString account = Keychain::account(id);
    Keychain::save(oldPassword, Keychain::passwordService(), account);
    Keychain::save(oldPassphrase, Keychain::passphraseService(), account);
    Keychain::save(oldKey, Keychain::privateKeyService(), account);
    return id;
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(SFTPCredential::Kind)

class ServerCredentialsTest : public QObject {
    Q_OBJECT

    static void addEnteredColumns() {
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("privateKeyPEM");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<bool>("remember");
    }

    static ServerCredentials entered() {
        QFETCH(AuthMethod, method);
        QFETCH(QString, password);
        QFETCH(QString, privateKeyPEM);
        QFETCH(QString, passphrase);
        QFETCH(bool, remember);
        return ServerCredentials{.authMethod = method,
                                 .password = password,
                                 .privateKeyPEM = privateKeyPEM,
                                 .passphrase = passphrase,
                                 .remember = remember};
    }

private slots:
    void initTestCase() { VORREL_REQUIRE_SECRET_SERVICE(); }

    void savingWritesAndForgetsItems_data() {
        QTest::addColumn<Action>("action");
        addEnteredColumns();
        QTest::addColumn<std::optional<QString>>("passwordItem");
        QTest::addColumn<std::optional<QString>>("passphraseItem");
        QTest::addColumn<std::optional<QString>>("keyItem");
        const auto password = AuthMethod::password;
        const auto key = AuthMethod::privateKey;
        const auto create = Action::createServer;
        const auto update = Action::updateServer;

        // Creating a server forgets nothing.
        QTest::newRow("create, password remembered")
            << create << password << typedPassword << QString() << QString() << true
            << std::optional(typedPassword) << std::optional(oldPassphrase)
            << std::optional(oldKey);
        QTest::newRow("create, password not remembered")
            << create << password << typedPassword << QString() << QString() << false
            << std::optional(oldPassword) << std::optional(oldPassphrase) << std::optional(oldKey);
        QTest::newRow("create, password remembered but blank")
            << create << password << QString() << QString() << QString() << true
            << std::optional(oldPassword) << std::optional(oldPassphrase) << std::optional(oldKey);
        QTest::newRow("create, key and passphrase remembered")
            << create << key << typedPassword << typedKey << typedPassphrase << true
            << std::optional(oldPassword) << std::optional(typedPassphrase)
            << std::optional(typedKey);
        QTest::newRow("create, key saved whatever remember says")
            << create << key << QString() << typedKey << typedPassphrase << false
            << std::optional(oldPassword) << std::optional(oldPassphrase)
            << std::optional(typedKey);
        QTest::newRow("create, no key loaded")
            << create << key << QString() << QString() << typedPassphrase << true
            << std::optional(oldPassword) << std::optional(typedPassphrase)
            << std::optional(oldKey);

        // Updating forgets the other method's items, and the remembered one when not remembered.
        QTest::newRow("update, password remembered")
            << update << password << typedPassword << typedKey << typedPassphrase << true
            << std::optional(typedPassword) << none << none;
        QTest::newRow("update, password left blank keeps the saved one")
            << update << password << QString() << QString() << QString() << true
            << std::optional(oldPassword) << none << none;
        QTest::newRow("update, password not remembered")
            << update << password << typedPassword << QString() << QString() << false << none
            << none << none;
        QTest::newRow("update, key and passphrase remembered")
            << update << key << typedPassword << typedKey << typedPassphrase << true << none
            << std::optional(typedPassphrase) << std::optional(typedKey);
        QTest::newRow("update, key fields left blank keep the saved ones")
            << update << key << QString() << QString() << QString() << true << none
            << std::optional(oldPassphrase) << std::optional(oldKey);
        QTest::newRow("update, key not remembered keeps the saved key")
            << update << key << QString() << QString() << typedPassphrase << false << none << none
            << std::optional(oldKey);
        QTest::newRow("update, key not remembered saves a new key")
            << update << key << QString() << typedKey << QString() << false << none << none
            << std::optional(typedKey);
    }
    void savingWritesAndForgetsItems() {
        QFETCH(Action, action);
        QFETCH(std::optional<QString>, passwordItem);
        QFETCH(std::optional<QString>, passphraseItem);
        QFETCH(std::optional<QString>, keyItem);
        const QUuid id = serverWithEverySecret();
        if (action == Action::createServer)
            entered().saveForNewServer(id);
        else
            entered().saveForUpdatedServer(id);
        QCOMPARE(saved(Keychain::passwordService(), id), passwordItem);
        QCOMPARE(saved(Keychain::passphraseService(), id), passphraseItem);
        QCOMPARE(saved(Keychain::privateKeyService(), id), keyItem);
    }

    void connectingReadsBackBlankFields_data() {
        addEnteredColumns();
        // The record's method; `method` is the one the form shows.
        QTest::addColumn<AuthMethod>("stored");
        QTest::addColumn<bool>("everySecretSaved");
        QTest::addColumn<SFTPCredential::Kind>("kind");
        // The password or the key text.
        QTest::addColumn<QString>("secret");
        // Empty for no passphrase.
        QTest::addColumn<QString>("usedPassphrase");
        const auto password = AuthMethod::password;
        const auto key = AuthMethod::privateKey;
        const auto passwordKind = SFTPCredential::Kind::password;
        const auto keyKind = SFTPCredential::Kind::privateKey;

        QTest::newRow("typed password")
            << password << typedPassword << QString() << QString() << true << password << true
            << passwordKind << typedPassword << QString();
        QTest::newRow("blank password, saved one")
            << password << QString() << typedKey << typedPassphrase << true << password << true
            << passwordKind << oldPassword << QString();
        QTest::newRow("blank password, saved one, not remembered")
            << password << QString() << QString() << QString() << false << password << true
            << passwordKind << oldPassword << QString();
        QTest::newRow("blank password, nothing saved")
            << password << QString() << QString() << QString() << true << password << false
            << passwordKind << QString() << QString();
        QTest::newRow("typed key and passphrase")
            << key << typedPassword << typedKey << typedPassphrase << true << key << true << keyKind
            << typedKey << typedPassphrase;
        QTest::newRow("typed key, saved passphrase")
            << key << QString() << typedKey << QString() << true << key << true << keyKind
            << typedKey << oldPassphrase;
        QTest::newRow("blank key fields, saved ones, not remembered")
            << key << QString() << QString() << QString() << false << key << true << keyKind
            << oldKey << oldPassphrase;
        QTest::newRow("blank key fields, nothing saved")
            << key << QString() << QString() << QString() << true << key << false << keyKind
            << QString() << QString();
        // The form switched to the other method without "Update": the record's method counts.
        QTest::newRow("form on password, stored key")
            << password << typedPassword << QString() << QString() << true << key << true << keyKind
            << oldKey << oldPassphrase;
        QTest::newRow("form on key, stored password")
            << key << QString() << typedKey << typedPassphrase << true << password << true
            << passwordKind << oldPassword << QString();
        QTest::newRow("form on key, stored password, typed password")
            << key << typedPassword << typedKey << QString() << true << password << false
            << passwordKind << typedPassword << QString();
    }
    void connectingReadsBackBlankFields() {
        QFETCH(AuthMethod, stored);
        QFETCH(bool, everySecretSaved);
        QFETCH(SFTPCredential::Kind, kind);
        QFETCH(QString, secret);
        QFETCH(QString, usedPassphrase);
        SavedServer record;
        record.id = everySecretSaved ? serverWithEverySecret() : QUuid::createUuid();
        record.authMethodRaw = AuthMethods::rawValue(stored);
        const SFTPCredential credential = entered().credentialFor(record);
        QCOMPARE(credential.kind(), kind);
        QVERIFY((kind == SFTPCredential::Kind::password ? credential.passwordText()
                                                        : credential.pem()) == secret);
        QVERIFY(credential.passphrase().value_or(QString()) == usedPassphrase);
    }

    void aNewServerConnectsWithWhatWasTyped() {
        ServerCredentials typed;
        typed.password = typedPassword;
        typed.privateKeyPEM = typedKey;
        QCOMPARE(typed.credential().kind(), SFTPCredential::Kind::password);
        QCOMPARE(typed.credential().passwordText(), typedPassword);

        typed.authMethod = AuthMethod::privateKey;
        QCOMPARE(typed.credential().kind(), SFTPCredential::Kind::privateKey);
        QCOMPARE(typed.credential().pem(), typedKey);
        QCOMPARE(typed.credential().passphrase().value_or(QString()), QString());
    }
};

VORREL_TEST(ServerCredentialsTest)
#include "ServerCredentialsTest.moc"
