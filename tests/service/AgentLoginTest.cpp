/*
 * Tests signing in to the SFTP server through an SSH agent, and what the user is told when that
 * fails. Most tests start a TestAgent, sign in with an SFTPService through the connect helper, and
 * compare the text from connectMessage and the service's final state. One test uses a
 * ScriptedAgent instead, which answers a single request with fixed bytes and feeds SSHAgent::state
 * directly. Each test first clears the stored known hosts. Server log lengths taken before a
 * connection limit later checks to that session's lines.
 */
#include "service/SFTPService.h"
#include "service/SSHAgent.h"
#include "service/UserMessage.h"
#include "support/Await.h"
#include "support/TestAgent.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "trust/KnownHostsStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// The keys a test puts into its agent, in this order.
enum class AgentKey { ed25519, rsa, foreign };

// Client keys come from TestServer, so the server accepts them; the foreign key comes from
// TestAgent and the server refuses it.
QString keyText(AgentKey key) {
    switch (key) {
    case AgentKey::ed25519:
        return TestServer::clientKeyText(TestServer::ClientKey::ed25519);
    case AgentKey::rsa:
        return TestServer::clientKeyText(TestServer::ClientKey::rsa);
    case AgentKey::foreign:
        return TestAgent::foreignKeyText();
    }
    // Reached only for a value outside the three enumerators.
    Q_UNREACHABLE();
}

// Three ways to leave no usable agent: the variable removed, a socket file with nothing listening,
// or an ordinary file at that path.
enum class NoAgent { unset, stoppedAgent, notASocket };

// Plays an agent for one connection on its own thread: reads the request, sends `reply`, and
// closes.
class ScriptedAgent {
public:
    // Binding and listening happen here rather than on the thread, so the socket exists as soon as
    // the constructor returns; `address` is zero-filled, so the copied path ends in a null byte.
    ScriptedAgent(const QString& path, QByteArray reply)
        : m_listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        // Both bind and listen must succeed; the test checks this before asking for the agent's
        // state.
        m_listening =
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 1) == 0;
        // `reply` is captured by value, so the thread keeps its own copy.
        m_thread = std::thread([this, reply] {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            // accept also fails when the destructor's shutdown wakes it with no client, and the
            // thread then ends without sending.
            if (connection < 0)
                return;
            // The reply goes out only after exactly five request bytes arrive; an empty reply
            // sends nothing before the close. MSG_NOSIGNAL turns a write to a closed peer into an
            // error instead of SIGPIPE.
            char request[5];
            if (::recv(connection, request, sizeof request, MSG_WAITALL) == sizeof request)
                ::send(connection, reply.constData(), std::size_t(reply.size()), MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    // shutdown comes first to wake an accept that never got a client, or join would block forever;
    // the listener is closed only after the thread is done with it.
    ~ScriptedAgent() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    bool isListening() const { return m_listening; }

private:
    int m_listener;
    bool m_listening = false;
    std::thread m_thread;
};

} // namespace

// These declarations let the QTest data columns and QFETCH hold these types.
Q_DECLARE_METATYPE(QVector<AgentKey>)
Q_DECLARE_METATYPE(NoAgent)
Q_DECLARE_METATYPE(SSHAgent::State)

// Signing in with the keys of a real OpenSSH agent, against the real server.
class AgentLoginTest : public QObject {
    Q_OBJECT

    TestServer server;

    // Returns the connection's exception; a successful sign-in yields a null pointer.
    std::exception_ptr connect(SFTPService& service) {
        return failureOf(service.connect(server.host(), server.port(), TestServer::userName(),
                                         SFTPCredential::agent()));
    }
    // The fallback text is built from the server's host and port.
    QString connectMessage(const std::exception_ptr& error) {
        return userMessage(error, connectFallback(server.host(), QString::number(server.port())));
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    // Each test starts with no stored host key, so its first connection to the server begins
    // unrecorded.
    void init() {
        QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).remove(KnownHostsStore::key);
    }

    // An empty error means the row expects the sign-in to succeed.
    void theAgentsKeysSignIn_data() {
        QTest::addColumn<QVector<AgentKey>>("keys");
        QTest::addColumn<QString>("error");
        const QString none;
        QTest::newRow("ed25519") << QVector{AgentKey::ed25519} << none;
        QTest::newRow("RSA") << QVector{AgentKey::rsa} << none;
        // In the agent's order: the unknown key is offered and refused first.
        QTest::newRow("an unknown key, then ed25519")
            << QVector{AgentKey::foreign, AgentKey::ed25519} << none;
        QTest::newRow("only an unknown key")
            << QVector{AgentKey::foreign}
            << QStringLiteral("The server accepted none of the keys in the SSH agent.");
        QTest::newRow("no keys") << QVector<AgentKey>()
                                 << QStringLiteral(
                                        "The SSH agent holds no keys. Add one with ssh-add.");
    }
    void theAgentsKeysSignIn() {
        QFETCH(QVector<AgentKey>, keys);
        QFETCH(QString, error);
        TestAgent agent;
        // A fresh agent per row, with keys added in the row's order.
        VORREL_START_AGENT(agent);
        for (AgentKey key : keys) {
            QString refused;
            QVERIFY2(agent.add(keyText(key), &refused), qPrintable(refused));
        }
        // Taken before connecting, so `mid(logBefore)` later sees only this session's lines.
        const int logBefore = server.serverLog().size();

        SFTPService service;
        const auto failure = connect(service);
        // On success `failure` is null and the empty string must match the empty expected error.
        QCOMPARE(failure ? connectMessage(failure) : QString(), error);
        QCOMPARE(service.state(),
                 error.isEmpty() ? SFTPService::State::connected : SFTPService::State::closed);
        // The agent signed exactly when a key was accepted.
        QCOMPARE(agent.requests(13) > 0, error.isEmpty());
        if (!error.isEmpty())
            return;
        // A single written file makes a listing of one entry proof that the session works.
        const QString folder = server.freshFolder(QStringLiteral("agent"));
        server.writeFile(folder + QStringLiteral("/hello.txt"), "hi");
        QCOMPARE(await(service.listDirectory(folder)).size(), 1);
        // The agent stays on this machine: the session never asked the server to forward it.
        const QString serverLog = server.serverLog().mid(logBefore);
        QVERIFY(serverLog.contains(QLatin1String("Accepted publickey")));
        // sshd logs each channel request: the subsystem's, and no other.
        QVERIFY(serverLog.contains(QLatin1String("request subsystem")));
        QVERIFY(!serverLog.contains(QLatin1String("auth-agent-req")));
    }

    void noAgentIsSaidAsSuch_data() {
        QTest::addColumn<NoAgent>("how");
        QTest::newRow("SSH_AUTH_SOCK unset") << NoAgent::unset;
        QTest::newRow("the agent stopped, its socket left behind") << NoAgent::stoppedAgent;
        QTest::newRow("SSH_AUTH_SOCK names a file") << NoAgent::notASocket;
    }
    // All three setups must produce the same message and leave the service closed.
    void noAgentIsSaidAsSuch() {
        QFETCH(NoAgent, how);
        TestAgent agent;
        switch (how) {
        case NoAgent::unset:
            qunsetenv("SSH_AUTH_SOCK");
            break;
        case NoAgent::stoppedAgent:
            VORREL_START_AGENT(agent);
            agent.stop();
            QVERIFY(QFile::exists(agent.socketPath()));
            break;
        case NoAgent::notASocket: {
            // Opening for writing creates an empty ordinary file at the path the agent would use.
            QFile file(agent.socketPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            qputenv("SSH_AUTH_SOCK", QFile::encodeName(agent.socketPath()));
            break;
        }
        }
        SFTPService service;
        const auto failure = connect(service);
        QVERIFY(failure);
        QCOMPARE(connectMessage(failure),
                 QStringLiteral("No SSH agent is running. Start one, or sign in with a password "
                                "or a key file."));
        QCOMPARE(service.state(), SFTPService::State::closed);
    }

    // What the agent answers when asked for its keys, beyond what OpenSSH's agent says.
    void theAgentsAnswerDecidesWhatIsSaid_data() {
        // libssh's own outcome is not decided here; each row fixes only what SSHAgent::state
        // reports.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<SSHAgent::State>("state");
        const QByteArray none("\0\0\0\x05\x0c\0\0\0\0", 9);
        const QByteArray two("\0\0\0\x05\x0c\0\0\0\x02", 9);
        QTest::newRow("no keys") << none << SSHAgent::State::empty;
        // libssh asks again and decides.
        QTest::newRow("keys") << two << SSHAgent::State::holdsKeys;
        QTest::newRow("a failure message")
            << QByteArray("\0\0\0\x01\x05", 5) << SSHAgent::State::holdsKeys;
        // With an empty reply the scripted agent closes right after reading the request.
        QTest::newRow("closed without an answer") << QByteArray() << SSHAgent::State::notRunning;
        // The reply is the empty-list answer cut to 7 of its 9 bytes.
        QTest::newRow("an answer cut short") << none.left(7) << SSHAgent::State::notRunning;
    }
    void theAgentsAnswerDecidesWhatIsSaid() {
        QFETCH(QByteArray, reply);
        QFETCH(SSHAgent::State, state);
        // The folder is declared before the agent, so the agent's socket is closed before the
        // folder is removed.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("agent.sock"));
        const ScriptedAgent agent(path, reply);
        QVERIFY(agent.isListening());
        // The path is passed directly, so SSH_AUTH_SOCK plays no part here.
        QCOMPARE(SSHAgent::state(path), state);
    }

    void aChangedHostKeyIsRefusedBeforeTheAgentIsAsked() {
        TestAgent agent;
        VORREL_START_AGENT(agent);
        QString refused;
        QVERIFY2(agent.add(keyText(AgentKey::ed25519), &refused), qPrintable(refused));
        {
            SFTPService first;
            QVERIFY(!connect(first));
        }
        QString error;
        // After the restart, the stored host key no longer matches the one the server presents.
        QVERIFY2(server.restartWithNewHostKeys(&error), qPrintable(error));
        const int serverLogBefore = server.serverLog().size();
        // Counting now excludes the agent requests made by the first sign-in.
        const int requestsBefore = agent.requests(11) + agent.requests(13);

        SFTPService service;
        const auto failure = connect(service);
        // Only the opening sentence is compared, with the host and port filled in.
        QVERIFY(connectMessage(failure).startsWith(
            QStringLiteral("The host key for 127.0.0.1:%1 has changed.").arg(server.port())));
        QCOMPARE(service.state(), SFTPService::State::closed);
        // Neither the server nor the agent heard of a key.
        QVERIFY(server.serverLog().size() > serverLogBefore);
        QVERIFY(
            !server.serverLog().mid(serverLogBefore).contains(QLatin1String("userauth-request")));
        QCOMPARE(agent.requests(11) + agent.requests(13), requestsBefore);
    }
};

VORREL_TEST(AgentLoginTest)
#include "AgentLoginTest.moc"
