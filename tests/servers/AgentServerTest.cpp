#include "servers/LauncherFixture.h"
#include "servers/SavedServer.h"
#include "support/SecretService.h"
#include "support/TestAgent.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"

#include <QCheckBox>

using namespace UserInput;

namespace {

// Where SSH_AUTH_SOCK leads.
enum class Agent { running, unset, notASocket };

QStringList secretsOf(const QUuid& id) {
    QStringList held;
    for (const QString& service : {Keychain::passwordService(), Keychain::passphraseService(),
                                   Keychain::privateKeyService()}) {
        if (Keychain::read(service, Keychain::account(id)))
            held << service;
    }
    return held;
}

} // namespace

Q_DECLARE_METATYPE(Agent)

// Saved and typed servers that sign in with the SSH agent, through the launcher as a person uses
// it, against the real server and a real agent.
class AgentServerTest : public QObject, LauncherFixture {
    Q_OBJECT

    QWidget* rowOf(QWidget* control) const { return control->parentWidget(); }
    QLabel* agentLine() const {
        return launcher->form()->findChild<QLabel*>(QStringLiteral("agent"));
    }
    QCheckBox* box(const char* name) const {
        return launcher->form()->findChild<QCheckBox*>(QLatin1String(name));
    }
    // Types a new agent server to save, the name last so that Return is pressed in a field.
    void typeAgentServer(const QString& label) {
        tick(box("saveServer"));
        retype(field("host"), server.host());
        retype(field("port"), QString::number(server.port()));
        retype(field("username"), TestServer::userName());
        click(button("auth.agent"));
        retype(field("label"), label);
    }
    // Presses Return in the focused field and waits for the connection's end.
    bool pressReturnAndSettle() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return waitUntil([&] {
            return !browser->isBusy() && (browser->isConnected() || browser->errorMessage());
        });
    }
    bool clickConnectAndSettle() {
        click(button("connect"));
        return waitUntil([&] {
            return !browser->isBusy() && (browser->isConnected() || browser->errorMessage());
        });
    }
    void addKey(TestAgent& agent, const QString& keyText) {
        QString refused;
        QVERIFY2(agent.add(keyText, &refused), qPrintable(refused));
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }
    void init() { openLauncher(); }
    void cleanup() { closeLauncher(); }

    void theFormShowsTheAgentInsteadOfSecrets_data() {
        QTest::addColumn<Agent>("agent");
        QTest::addColumn<QString>("line");
        QTest::newRow("an agent runs")
            << Agent::running << QStringLiteral("Keys from the SSH agent");
        QTest::newRow("SSH_AUTH_SOCK unset")
            << Agent::unset << QStringLiteral("No SSH agent is running");
        QTest::newRow("SSH_AUTH_SOCK names a file")
            << Agent::notASocket << QStringLiteral("No SSH agent is running");
    }
    void theFormShowsTheAgentInsteadOfSecrets() {
        QFETCH(Agent, agent);
        QFETCH(QString, line);
        TestAgent running;
        switch (agent) {
        case Agent::running:
            VORREL_START_AGENT(running);
            break;
        case Agent::unset:
            qunsetenv("SSH_AUTH_SOCK");
            break;
        case Agent::notASocket: {
            QFile file(running.socketPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            qputenv("SSH_AUTH_SOCK", QFile::encodeName(running.socketPath()));
            break;
        }
        }
        QStringList segments;
        for (const char* name : {"auth.password", "auth.privateKey", "auth.agent"})
            segments << button(name)->text();
        QCOMPARE(segments, (QStringList{QStringLiteral("Password"), QStringLiteral("SSH Key"),
                                        QStringLiteral("SSH Agent")}));

        typeAgentServer(QStringLiteral("Agent"));
        QWidget* keyRow =
            rowOf(launcher->form()->findChild<QWidget*>(QStringLiteral("keyPath"))->parentWidget());
        QVERIFY(waitUntil([&] {
            return rowOf(field("password"))->isHidden() && rowOf(field("passphrase"))->isHidden() &&
                   keyRow->isHidden() && box("remember")->isHidden() &&
                   !rowOf(agentLine())->isHidden();
        }));
        QCOMPARE(agentLine()->text(), line);
        QCOMPARE(launcher->form()->findChild<QLabel*>(QStringLiteral("summary"))->text(),
                 QStringLiteral("%1@%2:%3")
                     .arg(TestServer::userName(), server.host())
                     .arg(server.port()));
        // Nothing more to fill in, agent or not: connecting says what is missing.
        QVERIFY(launcher->form()->isAuthValid());
        QVERIFY(button("connect")->isEnabled());

        click(button("auth.password"));
        QVERIFY(waitUntil([&] {
            return !rowOf(field("password"))->isHidden() && !box("remember")->isHidden() &&
                   rowOf(agentLine())->isHidden();
        }));
    }

    void savingAnAgentServerKeepsNoSecret() {
        VORREL_REQUIRE_SECRET_SERVICE();
        TestAgent agent;
        VORREL_START_AGENT(agent);
        addKey(agent, TestServer::clientKeyText(TestServer::ClientKey::ed25519));
        typeAgentServer(QStringLiteral("Agent"));
        QVERIFY(pressReturnAndSettle());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        QCOMPARE(browser->authMethod(), AuthMethod::agent);
        // The agent signed.
        QVERIFY(agent.requests(13) > 0);

        QCOMPARE(store->servers().size(), 1);
        const SavedServer record = store->servers().first();
        QCOMPARE(record.authMethodRaw, QStringLiteral("agent"));
        QCOMPARE(record.privateKeyPath, QString());
        QCOMPARE(secretsOf(record.id), QStringList());
        await(browser->disconnect());
    }

    void aTypedAgentConnectionConnectsAndReconnects() {
        TestAgent agent;
        VORREL_START_AGENT(agent);
        addKey(agent, TestServer::clientKeyText(TestServer::ClientKey::ed25519));
        retype(field("host"), server.host());
        click(button("auth.agent"));
        retype(field("port"), QString::number(server.port()));
        retype(field("username"), TestServer::userName());
        QVERIFY(pressReturnAndSettle());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        QVERIFY(!browser->activeServer());
        QCOMPARE(store->servers().size(), 0);

        server.killSessions();
        await(browser->reconnect());
        QVERIFY2(browser->isConnected(), qPrintable(browser->errorMessage().value_or(QString())));
        QCOMPARE(agent.requests(13), 2);
        await(browser->disconnect());
    }

    void switchingToTheAgentForgetsSavedSecrets() {
        VORREL_REQUIRE_SECRET_SERVICE();
        TestAgent agent;
        VORREL_START_AGENT(agent);
        addKey(agent, TestServer::clientKeyText(TestServer::ClientKey::rsa));
        const SavedServer record = saved(QStringLiteral("Was password"), true);
        const QString account = Keychain::account(record.id);
        Keychain::save(TestServer::password(), Keychain::passwordService(), account);
        Keychain::save(QStringLiteral("pp"), Keychain::passphraseService(), account);
        Keychain::save(QStringLiteral("key"), Keychain::privateKeyService(), account);

        clickRow(0);
        click(button("auth.agent"));
        QVERIFY(button("update")->isEnabled());
        click(button("update"));
        QCOMPARE(store->server(record.id)->authMethodRaw, QStringLiteral("agent"));
        QCOMPARE(secretsOf(record.id), QStringList());
        QVERIFY(!button("update")->isEnabled());

        QVERIFY(clickConnectAndSettle());
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        await(browser->disconnect());

        // A copy keeps the method and gets no secret, even one its source should not hold.
        Keychain::save(QStringLiteral("stray"), Keychain::passwordService(), account);
        launcher->duplicate(record.id);
        const SavedServer copy = store->servers().last();
        QVERIFY(copy.id != record.id);
        QCOMPARE(copy.authMethodRaw, QStringLiteral("agent"));
        QCOMPARE(secretsOf(copy.id), QStringList());
    }

    void whatTheAgentLacksShowsInTheBanner_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("foreignKey");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no agent") << false << false
                                  << QStringLiteral("No SSH agent is running. Start one, or sign "
                                                    "in with a password or a key file.");
        QTest::newRow("an empty agent")
            << true << false
            << QStringLiteral("The SSH agent holds no keys. Add one with ssh-add.");
        QTest::newRow("a key the server does not know")
            << true << true
            << QStringLiteral("The server accepted none of the keys in the SSH agent.");
    }
    void whatTheAgentLacksShowsInTheBanner() {
        QFETCH(bool, running);
        QFETCH(bool, foreignKey);
        QFETCH(QString, sentence);
        TestAgent agent;
        if (running)
            VORREL_START_AGENT(agent);
        else
            qunsetenv("SSH_AUTH_SOCK");
        if (foreignKey)
            addKey(agent, TestAgent::foreignKeyText());
        saved(QStringLiteral("Agent"), false, AuthMethod::agent);
        clickRow(0);
        QVERIFY(clickConnectAndSettle());
        QVERIFY(!browser->isConnected());
        QCOMPARE(bannerText(), sentence);
    }
};

VORREL_TEST(AgentServerTest)
#include "AgentServerTest.moc"
