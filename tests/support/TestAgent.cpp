/*
 * Runs a private ssh-agent for one test and talks to it only through OpenSSH's command-line tools.
 * start launches the agent on a socket inside the object's temporary folder and waits for that
 * socket to appear; only then does it point SSH_AUTH_SOCK at it. add feeds keys to the agent with
 * ssh-add, while log and requests read the agent's debug log back from the same folder. The
 * constructor records SSH_AUTH_SOCK, and the destructor stops the agent before restoring that
 * earlier state.
 */
#include "TestAgent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// The agent dies with the test process, even when that process crashes.
class AgentProcess : public QProcess {
protected:
    // Runs in the child before it executes the agent, so the kernel sends the agent SIGKILL when
    // its parent goes away.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

} // namespace

// The check is for whether the variable is set, not whether it is empty, so a variable set to an
// empty value is restored as empty rather than unset.
TestAgent::TestAgent() {
    if (qEnvironmentVariableIsSet("SSH_AUTH_SOCK"))
        m_previousSocket = qgetenv("SSH_AUTH_SOCK");
}

TestAgent::~TestAgent() {
    stop();
    // An empty optional means the variable was unset when the object was made, so it is removed
    // rather than left naming this agent's socket.
    if (m_previousSocket)
        qputenv("SSH_AUTH_SOCK", *m_previousSocket);
    else
        qunsetenv("SSH_AUTH_SOCK");
}

// The socket lives in the temporary folder, so it disappears with the folder when the object goes.
QString TestAgent::socketPath() const {
    return m_folder.filePath(QStringLiteral("agent.sock"));
}

bool TestAgent::start(QString* error) {
    // Without the folder there is nowhere for the socket or the log.
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no temporary folder for the agent");
        return false;
    }
    m_process = std::make_unique<AgentProcess>();
    // The agent's debug output goes to agent.log in the same folder, where log() and requests()
    // read it back.
    m_process->setStandardErrorFile(m_folder.filePath(QStringLiteral("agent.log")));
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // -d: stays in the foreground and logs every request.
    m_process->start(QStringLiteral("ssh-agent"),
                     {QStringLiteral("-d"), QStringLiteral("-a"), socketPath()});
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("ssh-agent could not be started (install openssh-client)");
        // Dropping the process object means a later stop() finds nothing to kill.
        m_process.reset();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms for at most 10 s, and gives up early if the agent has exited, since a dead
    // agent never makes the socket.
    while (!QFileInfo(socketPath()).exists() && timer.elapsed() < 10000 &&
           m_process->state() == QProcess::Running)
        QThread::msleep(20);
    // Whether the socket exists decides success, whichever way the loop ended, whether on the
    // timer, on the agent's death or on the socket appearing.
    if (!QFileInfo(socketPath()).exists()) {
        *error = QStringLiteral("ssh-agent made no socket; its log: ") + log();
        stop();
        return false;
    }
    // Set only once the socket exists, so code under test never sees a path nothing listens on.
    qputenv("SSH_AUTH_SOCK", QFile::encodeName(socketPath()));
    return true;
}

void TestAgent::stop() {
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(10000);
    m_process.reset();
}

bool TestAgent::add(const QString& keyText, QString* error) {
    QProcess ssh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets the socket path explicitly, so keys reach this agent even after a test has
    // unset SSH_AUTH_SOCK or pointed it elsewhere.
    environment.insert(QStringLiteral("SSH_AUTH_SOCK"), socketPath());
    ssh.setProcessEnvironment(environment);
    // "-" reads the key from the standard input: no key file to keep private.
    ssh.start(QStringLiteral("ssh-add"), {QStringLiteral("-q"), QStringLiteral("-")});
    if (!ssh.waitForStarted(10000)) {
        *error = QStringLiteral("ssh-add could not be started (install openssh-client)");
        return false;
    }
    ssh.write(keyText.toUtf8());
    // End of file on standard input ends ssh-add's read of the key.
    ssh.closeWriteChannel();
    ssh.waitForFinished(60000);
    // A crash and a non-zero exit code both count as a refusal.
    if (ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
        *error = QStringLiteral("ssh-add refused the key");
        return false;
    }
    return true;
}

QString TestAgent::log() const {
    QFile file(m_folder.filePath(QStringLiteral("agent.log")));
    // A missing or unreadable log gives an empty string, so requests() then counts 0.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The \s after the number stops one type from matching a longer one. For type 1, "type 11\r" is
// rejected because a digit follows the 1, while for type 11 the same line matches with \r as the
// whitespace.
int TestAgent::requests(int type) const {
    // Its debug lines end in "\r\n".
    return int(log().count(
        QRegularExpression(QStringLiteral("process_message: .* type %1\\s").arg(type))));
}

QString TestAgent::foreignKeyText() {
    // Built once per process on the first call, so every later call returns the same key.
    static const QString text = [] {
        // The folder and both key files are deleted when the lambda returns; only the private
        // key's text survives.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("foreign"));
        QProcess keygen;
        // -N with an empty string gives a key without a passphrase.
        keygen.start(QStringLiteral("ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                      QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                      QStringLiteral("vorrel-foreign"), QStringLiteral("-f"), path});
        // If no key file was made, the open below fails and the result is an empty string.
        keygen.waitForFinished(60000);
        QFile key(path);
        return key.open(QIODevice::ReadOnly) ? QString::fromUtf8(key.readAll()) : QString();
    }();
    return text;
}
