#include "servers/LauncherFixture.h"
#include "servers/SavedServer.h"
#include "servers/ServerCredentials.h"
#include "support/LockedKeyring.h"
#include "support/SecretService.h"
#include "support/TestAgent.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"
#include "trust/KeychainError.h"

#include <QCheckBox>
#include <QDirIterator>

using namespace UserInput;

namespace {

using Secret = ServerCredentials::Secret;

enum class Action { createServer, updateServer };
// What a saved key server's path leads to.
enum class KeyFile { key, gone, notText, atTheLimit, overTheLimit, noPath };

const QString fileKey = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nfile\n-----END "
                                       "OPENSSH PRIVATE KEY-----\n");
const QString savedKey = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nsaved\n-----END "
                                        "OPENSSH PRIVATE KEY-----\n");
const QString savedPassphrase = QStringLiteral("saved passphrase");
const QString typedKey = QStringLiteral("typed key");
const QString typedSecret = QStringLiteral("typed secret");
constexpr int keyFileLimit = 1024 * 1024;

QString notRemembered(const char* secret) {
    return QStringLiteral("Vorrel couldn’t save the %1 to the keychain, so it will ask again next "
                          "time.")
        .arg(QLatin1String(secret));
}

// True when the keychain took it.
bool keep(const QString& value, const QString& service, const QUuid& serverId) {
    try {
        Keychain::save(value, service, Keychain::account(serverId));
        return true;
    } catch (const KeychainError&) {
        return false;
    }
}

// Every file under the folder that holds the text.
QStringList filesHolding(const QString& folder, const QString& text) {
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            holding << file.fileName();
    }
    return holding;
}

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(KeyFile)
Q_DECLARE_METATYPE(QVector<Secret>)
Q_DECLARE_METATYPE(TestServer::ClientKey)

// Saved servers with the keychain in each state a desktop may have it: unlocked (the test
// script's private keyring), locked with the user declining to unlock it, or no Secret Service at
// all. Runs unlocked among the other tests; ctest runs it again in the other two states, named by
// VORREL_KEYRING_STATE ("locked" or "none"; see CMakeLists.txt).
class KeyringStatesTest : public QObject, LauncherFixture {
    Q_OBJECT

    enum class State { unlocked, locked, none };
    State state = State::unlocked;
    // A server whose secrets were saved before the keychain was locked.
    const QUuid savedEarlier = QUuid::createUuid();

    bool keychainWorks() const { return state == State::unlocked; }

    QString fileOf(KeyFile kind) {
        const QString path = local.filePath(QStringLiteral("file-%1").arg(int(kind)));
        QFile file(path);
        switch (kind) {
        case KeyFile::key:
            file.open(QIODevice::WriteOnly);
            file.write(fileKey.toUtf8());
            break;
        case KeyFile::gone:
            break;
        case KeyFile::notText:
            file.open(QIODevice::WriteOnly);
            file.write("\xff\xfe not text");
            break;
        case KeyFile::atTheLimit:
        case KeyFile::overTheLimit:
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(keyFileLimit + (kind == KeyFile::overTheLimit), 'k'));
            break;
        case KeyFile::noPath:
            return QString();
        }
        return path;
    }

private slots:
    void initTestCase() {
        const QByteArray named = qgetenv("VORREL_KEYRING_STATE");
        if (named == "none") {
            state = State::none;
            QVERIFY2(!QDBusConnection::sessionBus().isConnected(),
                     "VORREL_KEYRING_STATE=none needs a session bus that does not exist");
        } else {
            VORREL_REQUIRE_SECRET_SERVICE();
            QVERIFY(keep(savedKey, Keychain::privateKeyService(), savedEarlier));
            QVERIFY(keep(savedPassphrase, Keychain::passphraseService(), savedEarlier));
            if (named == "locked") {
                state = State::locked;
                QVERIFY2(LockedKeyring::lock(),
                         "VORREL_KEYRING_STATE=locked needs a keyring of its own from "
                         "with-secret-service");
            } else {
                QVERIFY2(named.isEmpty(), "VORREL_KEYRING_STATE is \"locked\", \"none\" or unset");
            }
        }
        // The keychain is as named: it takes secrets only when unlocked.
        QCOMPARE(keep(typedSecret, Keychain::passwordService(), QUuid::createUuid()),
                 keychainWorks());
        VORREL_START_SERVER(server);
    }

    void init() { openLauncher(); }
    void cleanup() { closeLauncher(); }

    void savingSaysWhatTheKeychainRefused_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<QString>("privateKeyPEM");
        QTest::addColumn<bool>("remember");
        // What a keychain that refuses everything refused.
        QTest::addColumn<QVector<Secret>>("refused");
        const auto password = AuthMethod::password;
        const auto key = AuthMethod::privateKey;
        const auto create = Action::createServer;
        const auto update = Action::updateServer;
        QTest::newRow("create, password remembered")
            << create << password << QString() << true << QVector{Secret::password};
        QTest::newRow("create, password not remembered")
            << create << password << QString() << false << QVector<Secret>();
        QTest::newRow("create, key and passphrase remembered")
            << create << key << typedKey << true << QVector{Secret::privateKey, Secret::passphrase};
        QTest::newRow("create, key only")
            << create << key << typedKey << false << QVector{Secret::privateKey};
        QTest::newRow("update, password remembered")
            << update << password << QString() << true << QVector{Secret::password};
        QTest::newRow("update, passphrase remembered, no key loaded")
            << update << key << QString() << true << QVector{Secret::passphrase};
        QTest::newRow("update, nothing remembered, no key loaded")
            << update << key << QString() << false << QVector<Secret>();
    }
    void savingSaysWhatTheKeychainRefused() {
        QFETCH(Action, action);
        QFETCH(AuthMethod, method);
        QFETCH(QString, privateKeyPEM);
        QFETCH(bool, remember);
        QFETCH(QVector<Secret>, refused);
        const ServerCredentials typed{.authMethod = method,
                                      .password = typedSecret,
                                      .privateKeyPEM = privateKeyPEM,
                                      .passphrase = typedSecret,
                                      .remember = remember};
        const QUuid id = QUuid::createUuid();
        const QVector<Secret> said = action == Action::createServer
                                         ? typed.saveForNewServer(id)
                                         : typed.saveForUpdatedServer(id);
        QCOMPARE(said, keychainWorks() ? QVector<Secret>() : refused);
    }

    void aKeyWithoutSavedTextIsReadFromItsFile_data() {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<KeyFile>("file");
        QTest::addColumn<QString>("used");
        const QString none;
        QTest::newRow("nothing saved") << false << none << KeyFile::key << fileKey;
        QTest::newRow("nothing saved, the file gone") << false << none << KeyFile::gone << none;
        QTest::newRow("nothing saved, the file not text")
            << false << none << KeyFile::notText << none;
        QTest::newRow("nothing saved, the file at the limit")
            << false << none << KeyFile::atTheLimit << QString(keyFileLimit, QLatin1Char('k'));
        QTest::newRow("nothing saved, the file over the limit")
            << false << none << KeyFile::overTheLimit << none;
        QTest::newRow("nothing saved, no file") << false << none << KeyFile::noPath << none;
        // Unreadable once the keychain is locked, and never there without one.
        QTest::newRow("saved earlier")
            << true << none << KeyFile::key << (keychainWorks() ? savedKey : fileKey);
        QTest::newRow("typed") << true << typedKey << KeyFile::key << typedKey;
    }
    void aKeyWithoutSavedTextIsReadFromItsFile() {
        QFETCH(bool, earlier);
        QFETCH(QString, typed);
        QFETCH(KeyFile, file);
        QFETCH(QString, used);
        SavedServer record;
        record.id = earlier ? savedEarlier : QUuid::createUuid();
        record.authMethodRaw = AuthMethods::rawValue(AuthMethod::privateKey);
        record.privateKeyPath = fileOf(file);
        ServerCredentials form;
        form.authMethod = AuthMethod::privateKey;
        form.privateKeyPEM = typed;

        const SFTPCredential credential = form.credentialFor(record);
        QCOMPARE(credential.kind(), SFTPCredential::Kind::privateKey);
        QVERIFY(credential.pem() == used);
        // The passphrase only ever comes from the keychain or the form.
        QVERIFY(credential.passphrase().value_or(QString()) ==
                (earlier && keychainWorks() ? savedPassphrase : QString()));
    }

    void aSavedKeyServerConnectsWithItsKeyFile_data() {
        QTest::addColumn<TestServer::ClientKey>("key");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("error");
        const auto ed25519 = TestServer::ClientKey::ed25519;
        QTest::newRow("ed25519") << ed25519 << true << QString();
        QTest::newRow("RSA") << TestServer::ClientKey::rsa << true << QString();
        QTest::newRow("encrypted, passphrase typed")
            << TestServer::ClientKey::ed25519Encrypted << true << QString();
        // As when the file is chosen in the form: the service refuses it.
        QTest::newRow("ECDSA") << TestServer::ClientKey::ecdsa << true
                               << QStringLiteral("That private key couldn’t be loaded. It must be "
                                                 "an OpenSSH ed25519 or RSA key; if it’s "
                                                 "encrypted, check the passphrase.");
        QTest::newRow("file gone")
            << ed25519 << false << QStringLiteral("Choose a private key file to connect with.");
    }
    void aSavedKeyServerConnectsWithItsKeyFile() {
        QFETCH(TestServer::ClientKey, key);
        QFETCH(bool, fileThere);
        QFETCH(QString, error);
        const QString path = keyFile(key);
        if (!fileThere)
            QVERIFY(QFile::remove(path));
        saved(QStringLiteral("Key"), false, AuthMethod::privateKey, path);
        clickRow(0);
        if (key == TestServer::ClientKey::ed25519Encrypted)
            retype(field("passphrase"), TestServer::clientKeyPassphrase());
        click(button("connect"));
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QCOMPARE(bannerText(), error);
        QCOMPARE(browser->isConnected(), error.isEmpty());
        if (browser->isConnected())
            await(browser->disconnect());
    }

    void choosingTheKeyFileAgainEnablesUpdate_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("enabledWhenUnlocked");
        QTest::newRow("the keychain holds that text") << QStringLiteral("same") << false;
        QTest::newRow("the keychain holds another text") << QStringLiteral("other") << true;
        QTest::newRow("the keychain holds none") << QString() << true;
    }
    void choosingTheKeyFileAgainEnablesUpdate() {
        QFETCH(QString, held);
        QFETCH(bool, enabledWhenUnlocked);
        const QString path = keyFile(TestServer::ClientKey::ed25519);
        const SavedServer record =
            saved(QStringLiteral("Key"), false, AuthMethod::privateKey, path);
        const QString text = TestServer::clientKeyText(TestServer::ClientKey::ed25519);
        if (!held.isEmpty())
            keep(held == QLatin1String("same") ? text : savedKey, Keychain::privateKeyService(),
                 record.id);
        clickRow(0);
        QVERIFY(!button("update")->isEnabled());

        chooseKey(path);
        const bool enabled = !keychainWorks() || enabledWhenUnlocked;
        QCOMPARE(button("update")->isEnabled(), enabled);
        if (!enabled)
            return;
        click(button("update"));
        QVERIFY(!button("update")->isEnabled());
        const std::optional<QString> kept =
            Keychain::read(Keychain::privateKeyService(), Keychain::account(record.id));
        QVERIFY(kept == (keychainWorks() ? std::optional(text) : std::nullopt));
        // The key text is not a remembered secret: its file stands in, so nothing is said.
        QCOMPARE(bannerText(), QString());
    }

    void theBannerSaysWhatWasNotRemembered_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<AuthMethod>("method");
        QTest::addColumn<QString>("error");
        // What takes the sentence away: an edit, or else the next connection.
        QTest::addColumn<bool>("edit");
        const auto update = Action::updateServer;
        const auto password = AuthMethod::password;
        QTest::newRow("update, password, then an edit") << update << password << QString() << true;
        QTest::newRow("update, password, then connecting")
            << update << password << QString() << false;
        QTest::newRow("update, passphrase, then an edit")
            << update << AuthMethod::privateKey << QString() << true;
        // Said under the error of the connection the same click started.
        QTest::newRow("save and connect, password, then an edit")
            << Action::createServer << password << QStringLiteral("Incorrect username or password.")
            << true;
    }
    void theBannerSaysWhatWasNotRemembered() {
        QFETCH(Action, action);
        QFETCH(AuthMethod, method);
        QFETCH(QString, error);
        QFETCH(bool, edit);
        const bool key = method == AuthMethod::privateKey;
        const QString secret = QStringLiteral("kept nowhere 7Qk");
        if (action == Action::updateServer) {
            saved(QStringLiteral("Forgetful"), false, method,
                  key ? keyFile(TestServer::ClientKey::ed25519Encrypted) : QString());
            clickRow(0);
            tick(launcher->form()->findChild<QCheckBox*>(QStringLiteral("remember")));
            retype(field(key ? "passphrase" : "password"), secret);
            click(button("update"));
        } else {
            tick(launcher->form()->findChild<QCheckBox*>(QStringLiteral("saveServer")));
            retype(field("label"), QStringLiteral("Forgetful"));
            fillLogin(secret);
            tick(launcher->form()->findChild<QCheckBox*>(QStringLiteral("remember")));
            QVERIFY(connectAndSettle());
        }
        const QString sentence = notRemembered(key ? "passphrase" : "password");
        QStringList said;
        if (!error.isEmpty())
            said << error;
        if (!keychainWorks())
            said << sentence;
        QCOMPARE(bannerText(), said.join(QLatin1Char('\n')));

        if (edit) {
            QTest::mouseClick(field("host"), Qt::LeftButton, {}, field("host")->rect().center());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            QCOMPARE(bannerText(), QString());
        } else {
            // With the wrong password, kept or not: the connection fails, and says only that.
            click(button("connect"));
            QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
            QCOMPARE(bannerText(), QStringLiteral("Incorrect username or password."));
        }
        // Nothing holds the secret instead of the keychain: not the store, not the settings.
        QCOMPARE(filesHolding(folder.path(), secret), QStringList());
        QCOMPARE(filesHolding(QDir::homePath(), secret), QStringList());
    }

    // The agent needs nothing from the keychain: a saved agent server connects, after the
    // application starts again, and reconnects, whatever state the keychain is in.
    void aSavedAgentServerConnectsAfterARestart() {
        TestAgent agent;
        VORREL_START_AGENT(agent);
        QString refused;
        QVERIFY2(agent.add(TestServer::clientKeyText(TestServer::ClientKey::ed25519), &refused),
                 qPrintable(refused));
        const auto settled = [&] {
            return waitUntil([&] {
                return !browser->isBusy() && (browser->isConnected() || browser->errorMessage());
            });
        };
        tick(launcher->form()->findChild<QCheckBox*>(QStringLiteral("saveServer")));
        retype(field("host"), server.host());
        retype(field("port"), QString::number(server.port()));
        retype(field("username"), TestServer::userName());
        click(button("auth.agent"));
        retype(field("label"), QStringLiteral("Agent"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(settled());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        // Nothing was offered to the keychain, so nothing is said about it.
        QCOMPARE(bannerText(), QString());
        await(browser->disconnect());

        closeLauncher();
        openLauncher(true);
        clickRow(0);
        click(button("connect"));
        QVERIFY(settled());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        QCOMPARE(browser->activeServer()->authMethod(), AuthMethod::agent);

        server.killSessions();
        await(browser->reconnect());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        QCOMPARE(browser->activeServer()->label, QStringLiteral("Agent"));
        // Each connection had the agent sign.
        QCOMPARE(agent.requests(13), 3);
        await(browser->disconnect());
    }
};

VORREL_TEST(KeyringStatesTest)
#include "KeyringStatesTest.moc"
