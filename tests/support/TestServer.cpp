#include "TestServer.h"

#include "browser/SFTPBrowser.h"
#include "service/SFTPService.h"
#include "support/RandomText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QScopeGuard>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Fixed install paths; prepare() refuses to run when any of them is absent.
const QString sshd = QStringLiteral("/usr/sbin/sshd");
const QString sftpServer = QStringLiteral("/usr/lib/openssh/sftp-server");
const QString gesftpServer = QStringLiteral("/usr/libexec/gesftpserver");

// Runs a helper program to the end. Its output is kept out of error texts when it might echo
// a secret.
bool run(const QString& program, const QStringList& arguments, QString* error,
         const QByteArray& input = {}, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = program + QStringLiteral(" could not be started");
        return false;
    }
    // The input is written before the write channel closes, so the helper reads all of it and then
    // end of file; chpasswd depends on this.
    if (!input.isEmpty())
        process.write(input);
    // Closed even when there is no input, so a helper that reads standard input does not wait for
    // more.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed");
        return false;
    }
    // Standard output is read only after the process has ended, and only when the caller asked for
    // it.
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Test processes that run at the same time share the account: it is made under a lock, and its
// random password once per boot, kept in a root-only file. Returns the password.
QString sharedAccount(QString* error) {
    const QByteArray folder = "/run/vorrel-tests";
    ::mkdir(folder.constData(), 0700);
    // LOCK_EX blocks until any other test process has finished its account setup; the lock file
    // itself stays, only the lock is released.
    const int lock = ::open(QByteArray(folder + "/account.lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        *error = QStringLiteral("cannot lock the test account");
        return {};
    }
    // Closing the descriptor releases the flock on every return path below.
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    const QByteArray user = TestServer::userName().toLatin1();
    // useradd runs only when the account is missing; -m gives it a home folder.
    if (!getpwnam(user.constData()) && !run(QStringLiteral("useradd"),
                                            {QStringLiteral("-m"), QStringLiteral("-s"),
                                             QStringLiteral("/bin/sh"), TestServer::userName()},
                                            error))
        return {};
    QFile stored(QString::fromLatin1(folder + "/account-password"));
    // A stored non-empty password means another process already set it, and reusing it keeps
    // concurrent processes from changing it under each other.
    if (stored.open(QIODevice::ReadOnly)) {
        const QString password = QString::fromLatin1(stored.readAll());
        if (!password.isEmpty())
            return password;
    }
    const QString password = randomText(24);
    // chpasswd reads "user:password\n" on standard input, which keeps the password off the command
    // line.
    if (!run(QStringLiteral("chpasswd"), {}, error,
             (TestServer::userName() + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8()))
        return {};
    // The byte count written is compared with the character count; these match because toLatin1
    // gives one byte per character.
    if (!stored.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        stored.write(password.toLatin1()) != password.size()) {
        *error = QStringLiteral("cannot keep the test account's password");
        return {};
    }
    // Narrowed to owner read and write; this code runs as root, so root is the owner.
    stored.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return password;
}

// The account, its password and the client keys: made once per process.
struct Account {
    // Empty when prepare() succeeded; otherwise start() reports it every time instead of preparing
    // again.
    QString error;
    QString password;
    // Used only for the ed25519Encrypted key.
    QString passphrase;
    // Holds the generated key files for the life of the process.
    QTemporaryDir keys;
    QMap<TestServer::ClientKey, QString> keyText;
    // The .pub lines of every generated key, written out as the server's authorized_keys.
    QByteArray authorizedKeys;
    // Owner ids that giveToAccount applies to files made for the account.
    uid_t uid = 0;
    gid_t gid = 0;

    // Work happens in the constructor, so the first call to account() performs all of it.
    Account() { error = prepare(); }

    QString prepare() {
        // Root is needed for useradd, chpasswd, lchown, mknod and starting sshd.
        if (geteuid() != 0)
            return QStringLiteral("the test server must run as root (it creates the test account "
                                  "and starts sshd)");
        for (const QString& program : {sshd, sftpServer, gesftpServer}) {
            if (!QFile::exists(program))
                return program + QStringLiteral(" is missing (install openssh-server, "
                                                "openssh-sftp-server and gesftpserver)");
        }
        QString failure;
        password = sharedAccount(&failure);
        // sharedAccount returns an empty password on every failure, so emptiness is the failure
        // test.
        if (password.isEmpty())
            return failure;
        const QByteArray user = TestServer::userName().toLatin1();
        const passwd* entry = getpwnam(user.constData());
        if (!entry)
            return QStringLiteral("the test account does not exist");
        uid = entry->pw_uid;
        gid = entry->pw_gid;

        passphrase = randomText(16);
        struct Spec {
            TestServer::ClientKey key;
            QStringList arguments;
            QString passphrase;
        };
        // Order only decides the file names key0 to key4; keyText maps each ClientKey to its own
        // private key text.
        const QList<Spec> specs{
            {TestServer::ClientKey::ed25519, {QStringLiteral("-t"), QStringLiteral("ed25519")}, {}},
            {TestServer::ClientKey::ed25519Encrypted,
             {QStringLiteral("-t"), QStringLiteral("ed25519")},
             passphrase},
            {TestServer::ClientKey::rsa,
             {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
              QStringLiteral("2048")},
             {}},
            {TestServer::ClientKey::ecdsa, {QStringLiteral("-t"), QStringLiteral("ecdsa")}, {}},
            {TestServer::ClientKey::rsaPem,
             {QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"),
              QStringLiteral("2048"), QStringLiteral("-m"), QStringLiteral("PEM")},
             {}},
        };
        int index = 0;
        for (const Spec& spec : specs) {
            const QString path = keys.filePath(QStringLiteral("key%1").arg(index++));
            // The empty -N value leaves every key unencrypted except ed25519Encrypted; -m PEM
            // writes the rsaPem private key in PEM format.
            if (!run(QStringLiteral("ssh-keygen"),
                     spec.arguments + QStringList{QStringLiteral("-q"), QStringLiteral("-N"),
                                                  spec.passphrase, QStringLiteral("-C"),
                                                  QStringLiteral("vorrel-test"),
                                                  QStringLiteral("-f"), path},
                     &failure))
                return failure;
            QFile privateKey(path);
            QFile publicKey(path + QStringLiteral(".pub"));
            if (!privateKey.open(QIODevice::ReadOnly) || !publicKey.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read a generated client key");
            keyText.insert(spec.key, QString::fromUtf8(privateKey.readAll()));
            // Each .pub file ends in a newline, so appending them gives one key per line.
            authorizedKeys += publicKey.readAll();
        }
        return {};
    }
};

// Built once on first use, and its error is kept for every later start().
Account& account() {
    static Account shared;
    return shared;
}

// Returns every live descendant of root, breadth first. It maps each pid in /proc to its parent,
// skipping zombies, then walks outward from root. For root 100, process 101 with parent 100 is
// found and queued, and then yields 102 with parent 101.
QList<qint64> descendantsOf(qint64 root) {
    QMap<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Non-numeric entries such as self are not processes.
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process that exits between listing and opening is skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Zombies are left out because SIGKILL cannot remove them, and killSessions would
        // otherwise keep waiting for them.
        if (fields.size() > 1 && fields[0] != "Z")
            parents.insert(pid, fields[1].toLongLong());
    }
    QList<qint64> found;
    QList<qint64> frontier{root};
    while (!frontier.isEmpty()) {
        const qint64 parent = frontier.takeFirst();
        for (auto it = parents.begin(); it != parents.end(); ++it) {
            if (it.value() == parent) {
                found << it.key();
                frontier << it.key();
            }
        }
    }
    return found;
}

// sshd dies with the test process, even when that process crashes.
class ServerProcess : public QProcess {
protected:
    // Runs in the child before it executes sshd, so the kernel kills sshd when the test process
    // goes away.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

// Port 0 lets the kernel pick a free port, which is released when probe is destroyed on return; 0
// means no port was found. Another process can take the port before sshd binds it, which is why
// start() tries three times.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

TestServer::TestServer() = default;

TestServer::~TestServer() {
    stop();
}

// One fixed name for every test process; sharedAccount creates the account when it is missing.
QString TestServer::userName() {
    return QStringLiteral("vorreltest");
}

// The first call triggers account preparation; the result is empty when preparation failed.
QString TestServer::password() {
    return account().password;
}

QString TestServer::clientKeyText(ClientKey key) {
    // value() gives an empty string for a key that was never generated.
    return account().keyText.value(key);
}

QString TestServer::clientKeyPassphrase() {
    return account().passphrase;
}

// Needs start() to have created m_base first.
QString TestServer::etc(const QString& name) const {
    return m_base->filePath(QStringLiteral("etc/") + name);
}

void TestServer::giveToAccount(const QString& path) const {
    giveToAccount(QFile::encodeName(path));
}

// lchown changes a symlink itself rather than its target; a failure only warns.
void TestServer::giveToAccount(const QByteArray& nativePath) const {
    if (::lchown(nativePath.constData(), account().uid, account().gid) != 0)
        qWarning("cannot hand %s to the test account", nativePath.constData());
}

bool TestServer::start(QString* error, const Options& options) {
    // Preparation errors are reported before anything is made.
    if (!account().error.isEmpty()) {
        *error = account().error;
        return false;
    }
    // Stops any earlier server, so start() can be called again on the same object.
    stop();
    m_options = options;
    // Each start gets a new base folder, and replacing the pointer deletes the previous folder.
    m_base =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vorrel-sshd-XXXXXX"));
    if (!m_base->isValid()) {
        *error = QStringLiteral("cannot create the server folder");
        return false;
    }
    // The account must reach its folders, the sftp wrapper and the logs below the base.
    ::chmod(QFile::encodeName(m_base->path()).constData(), 0755);
    // etc holds the config, keys, wrapper and logs; remote holds the files tests make for the
    // account.
    for (const char* folder : {"etc", "remote"}) {
        const QString path = m_base->filePath(QLatin1String(folder));
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    // sshd needs this privilege-separation folder, so it is made on each start in case the system
    // lacks it.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    ::chmod("/run/sshd", 0755);

    // Host keys are made once per start; the retries below only change the port.
    if (!generateHostKeys(error))
        return false;
    // writeConfig must run again on each attempt because the port is written into sshd_config;
    // when all three attempts fail, the last error is left in *error.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freePort();
        if (writeConfig(error) && launch(error))
            return true;
    }
    return false;
}

// Keeps the base folder, host keys and port, and rewrites only the config. killSessions is not
// called, so existing session processes are not signalled here.
bool TestServer::restart(const Options& options, QString* error) {
    if (m_sshd) {
        m_sshd->terminate();
        m_sshd->waitForFinished(10000);
        m_sshd.reset();
    }
    m_options = options;
    return writeConfig(error) && launch(error);
}

// The new keys replace the files at the same paths, so the rewritten config still names them.
bool TestServer::restartWithNewHostKeys(QString* error) {
    return generateHostKeys(error) && restart(m_options, error);
}

void TestServer::stop() {
    if (!m_sshd)
        return;
    // Sessions go first, because once sshd is gone they are reparented and descendantsOf no longer
    // finds them.
    killSessions();
    m_sshd->terminate();
    // SIGTERM first, SIGKILL after 10 s, then a further wait so the process is reaped.
    if (!m_sshd->waitForFinished(10000))
        m_sshd->kill();
    m_sshd->waitForFinished(5000);
    m_sshd.reset();
}

void TestServer::killSessions() {
    if (!m_sshd)
        return;
    const QList<qint64> sessions = descendantsOf(m_sshd->processId());
    for (qint64 pid : sessions)
        ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    // Waits up to 5 s, in 20 ms steps, until no live descendant remains.
    while (!descendantsOf(m_sshd->processId()).isEmpty() && timer.elapsed() < 5000)
        QThread::msleep(20);
}

// Stops only the listener, so new connections are not answered while sessions already running
// carry on.
void TestServer::pauseListener() {
    if (m_sshd)
        ::kill(pid_t(m_sshd->processId()), SIGSTOP);
}

void TestServer::resumeListener() {
    if (m_sshd)
        ::kill(pid_t(m_sshd->processId()), SIGCONT);
}

// The listener keeps running while open sessions go silent; sessions started after this call are
// not stopped.
void TestServer::pauseSessions() {
    if (m_sshd) {
        for (qint64 pid : descendantsOf(m_sshd->processId()))
            ::kill(pid_t(pid), SIGSTOP);
    }
}

// Descendants are listed again here, so any session started during the pause also gets SIGCONT.
void TestServer::resumeSessions() {
    if (m_sshd) {
        for (qint64 pid : descendantsOf(m_sshd->processId()))
            ::kill(pid_t(pid), SIGCONT);
    }
}

bool TestServer::generateHostKeys(QString* error) {
    for (const QString& type : {QStringLiteral("ed25519"), QStringLiteral("rsa")}) {
        const QString path = etc(QStringLiteral("ssh_host_%1_key").arg(type));
        // Old files are removed first because ssh-keygen asks before overwriting a key, and run()
        // gives it no answer.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".pub"));
        QStringList arguments{QStringLiteral("-q"),
                              QStringLiteral("-t"),
                              type,
                              QStringLiteral("-N"),
                              QString(),
                              QStringLiteral("-f"),
                              path};
        // rsa gets an explicit 2048-bit size; ed25519 has a fixed size.
        if (type == QLatin1String("rsa"))
            arguments << QStringLiteral("-b") << QStringLiteral("2048");
        if (!run(QStringLiteral("ssh-keygen"), arguments, error))
            return false;
    }
    return true;
}

bool TestServer::writeConfig(QString* error) {
    QFile keys(etc(QStringLiteral("authorized_keys")));
    // Rewritten on every start from the account's current keys.
    if (!keys.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        keys.write(account().authorizedKeys) < 0) {
        *error = QStringLiteral("cannot write the authorized keys");
        return false;
    }
    keys.close();
    // Readable by all so the account can read a file root owns.
    keys.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);

    // sftp-server logs every request (with offset and length) to a file the account can write.
    const QString sftpLogPath = etc(QStringLiteral("sftp.log"));
    QFile sftpLog(sftpLogPath);
    // Opening for append creates the log without truncating earlier entries.
    sftpLog.open(QIODevice::Append);
    sftpLog.close();
    ::chmod(QFile::encodeName(sftpLogPath).constData(), 0666);
    // The wrapper runs as the account, execs the chosen server and appends its stderr to sftp.log;
    // the chmod to 0666 above is what lets it write there.
    QFile wrapper(etc(QStringLiteral("sftp-server")));
    if (!wrapper.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write the sftp-server wrapper");
        return false;
    }
    // -e sends sftp-server's log to stderr and -l DEBUG1 makes it log each request; both are added
    // only when logRequests is set.
    QByteArray command = sftpServer.toUtf8() + (m_options.logRequests ? " -e -l DEBUG1" : "");
    // The gesftpServer choice replaces the whole command, so logRequests and announcedWriteLength
    // have no effect with it.
    if (m_options.sftpServer == Options::SftpServer::gesftpserver) {
        command = gesftpServer.toUtf8();
    } else if (m_options.announcedWriteLength) {
        // A copy next to the wrapper: the build folder need not be open to the test account.
        const QString relay = etc(QStringLiteral("sftp-limits-relay"));
        QFile::remove(relay);
        if (!QFile::copy(QStringLiteral(VORREL_SFTP_LIMITS_RELAY), relay)) {
            *error = QStringLiteral("cannot copy the SFTP limits relay");
            return false;
        }
        ::chmod(QFile::encodeName(relay).constData(), 0755);
        // The relay gets the announced length and then the full server command, for example relay
        // 4096 followed by the sftp-server path and its flags.
        command = relay.toUtf8() + ' ' + QByteArray::number(*m_options.announcedWriteLength) + ' ' +
                  command;
    }
    // exec replaces the shell with the server; the log path is quoted in single quotes.
    wrapper.write("#!/bin/sh\nexec " + command + " 2>>'" + sftpLogPath.toUtf8() + "'\n");
    wrapper.close();
    ::chmod(QFile::encodeName(wrapper.fileName()).constData(), 0755);

    QByteArray config;
    config += "Port " + QByteArray::number(m_port) + "\n";
    config += "ListenAddress 127.0.0.1\n";
    // Only the listed host key types are offered, though both types are always generated.
    for (const QString& type : m_options.hostKeyTypes)
        config += "HostKey " + etc(QStringLiteral("ssh_host_%1_key").arg(type)).toUtf8() + "\n";
    config += "PidFile " + etc(QStringLiteral("sshd.pid")).toUtf8() + "\n";
    // The one allowed account reads its keys from this absolute path.
    config += "AuthorizedKeysFile " + keys.fileName().toUtf8() + "\n";
    config += QByteArray("PasswordAuthentication ") +
              (m_options.passwordAuthentication ? "yes" : "no") + "\n";
    config += "KbdInteractiveAuthentication no\n";
    config += "PubkeyAuthentication yes\n";
    config += "PermitRootLogin no\n";
    config += "UsePAM no\n";
    // StrictModes no stops sshd rejecting the account's files for their ownership or modes.
    config += "StrictModes no\n";
    config += "AllowUsers " + userName().toUtf8() + "\n";
    // High limits, so tests that open many connections or channels in parallel are not refused.
    config += "MaxStartups 100\n";
    config += "MaxSessions 100\n";
    // The detail that serverLog() gives to tests and that launch() quotes in its error text.
    config += "LogLevel DEBUG1\n";
    // Without sftpSubsystem no Subsystem line is written, and sshd offers no sftp subsystem.
    if (m_options.sftpSubsystem)
        config += "Subsystem sftp " + wrapper.fileName().toUtf8() + "\n";

    QFile file(etc(QStringLiteral("sshd_config")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) < 0) {
        *error = QStringLiteral("cannot write sshd_config");
        return false;
    }
    return true;
}

bool TestServer::launch(QString* error) {
    m_sshd = std::make_unique<ServerProcess>();
    // Appended, so the log runs on across restarts within one base folder.
    m_sshd->setStandardErrorFile(etc(QStringLiteral("sshd.log")), QIODevice::Append);
    m_sshd->setStandardOutputFile(QProcess::nullDevice());
    // -D keeps sshd in the foreground as this process's child, and -e sends its log to stderr and
    // so to sshd.log.
    m_sshd->start(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                         etc(QStringLiteral("sshd_config"))});
    if (!m_sshd->waitForStarted(10000)) {
        *error = QStringLiteral("sshd could not be started");
        m_sshd.reset();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Each round connects within 500 ms and waits 2 s for a line; sshd is ready only once that
    // line starts with "SSH-2.0-".
    while (timer.elapsed() < 15000) {
        // An sshd that has exited, for example on a config error or a taken port, ends the wait at
        // once.
        if (m_sshd->state() == QProcess::NotRunning)
            break;
        QTcpSocket probe;
        probe.connectToHost(host(), quint16(m_port));
        if (probe.waitForConnected(500) && probe.waitForReadyRead(2000) &&
            probe.readLine().startsWith("SSH-2.0-"))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("sshd did not answer; its log ends with: ") + serverLog().right(600);
    // stop() resets m_sshd, so the next attempt in start() begins afresh.
    stop();
    return false;
}

QByteArray TestServer::hostPublicKey(const QString& type) const {
    QFile key(etc(QStringLiteral("ssh_host_%1_key.pub").arg(type)));
    if (!key.open(QIODevice::ReadOnly))
        return {};
    // Keeps the first two fields and drops the comment: "type key comment" becomes "type key".
    const QList<QByteArray> fields = key.readAll().split(' ');
    return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QByteArray();
}

QString TestServer::hostKeyFingerprint(const QString& type) const {
    QString error;
    QByteArray output;
    // Empty on any failure of ssh-keygen.
    if (!run(QStringLiteral("ssh-keygen"),
             {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
              QStringLiteral("-f"), etc(QStringLiteral("ssh_host_%1_key.pub").arg(type))},
             &error, {}, &output))
        return {};
    // "256 SHA256:... comment (ED25519)"
    return QString::fromLatin1(output.split(' ').value(1));
}

// Uses this server's address and port and the shared account's name and password.
void TestServer::fillLogin(SFTPBrowser& browser) const {
    browser.setHost(host());
    browser.setPort(QString::number(port()));
    browser.setUsername(userName());
    browser.setPassword(password());
}

// Returns the service's connect task unawaited; the caller awaits it.
QCoro::Task<void> TestServer::connectService(SFTPService& service) const {
    return service.connect(host(), port(), userName(), passwordCredential());
}

QString TestServer::serverLog() const {
    QFile log(etc(QStringLiteral("sshd.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString TestServer::sftpLog() const {
    QFile log(etc(QStringLiteral("sftp.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Returns true once sftp.log's size has stayed the same for quietMs, and false if that never
// happens within timeoutMs. Events are processed meanwhile so the client under test keeps running.
// With quietMs 200, a write at 150 ms restarts the quiet timer, and the call returns about 200 ms
// after that write.
bool TestServer::waitForQuietSftpLog(int quietMs, int timeoutMs) const {
    const QString path = etc(QStringLiteral("sftp.log"));
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    qint64 size = QFileInfo(path).size();
    while (total.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
        const qint64 now = QFileInfo(path).size();
        if (now != size) {
            size = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

QString TestServer::freshFolder(const QString& name) {
    // The counter keeps names unique within this base folder: the first call with "up" gives
    // remote/1-up, the second remote/2-up.
    const QString path =
        m_base->filePath(QStringLiteral("remote/%1-%2").arg(++m_folderCount).arg(name));
    makeFolder(path);
    return path;
}

void TestServer::makeFolder(const QString& path) {
    // Every folder made on the way belongs to the account, not only the last.
    const QString parent = QFileInfo(path).path();
    // Missing parents are made first, recursing up to a folder that exists.
    if (!QFileInfo::exists(parent))
        makeFolder(parent);
    // mkdir fails for a folder that already exists, so such a folder keeps its owner.
    if (QDir().mkdir(path))
        giveToAccount(path);
}

void TestServer::writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    file.close();
    // Ownership passes to the account even when the write failed.
    giveToAccount(path);
}

void TestServer::writeFile(const QByteArray& path, const QByteArray& bytes) {
    // Takes a raw byte path, so names outside the local encoding can be made; new files get mode
    // 0644.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || ::write(file, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
        qWarning("cannot write %s", path.constData());
    if (file >= 0)
        ::close(file);
    giveToAccount(path);
}

void TestServer::makeFifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        qWarning("cannot make the FIFO %s", qPrintable(path));
    giveToAccount(path);
}

void TestServer::makeDevice(const QString& path, unsigned major, unsigned minor) {
    // mknod for a character device needs root; the node is not given to the account.
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        qWarning("cannot make the device node %s", qPrintable(path));
}

QByteArray TestServer::readFile(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestServer::makeSymlink(const QString& target, const QString& linkPath) {
    // giveToAccount uses lchown, so the link itself changes owner while its target is untouched.
    QFile::link(target, linkPath);
    giveToAccount(linkPath);
}
