#pragma once

#include "service/SFTPCredential.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct TestServerOptions {
    // The program behind the "sftp" subsystem. gesftpserver applies the modes a client asks for
    // exactly, where OpenSSH's applies its umask, and logs nothing.
    enum class SftpServer { openssh, gesftpserver };

    bool passwordAuthentication = true;
    bool sftpSubsystem = true;
    SftpServer sftpServer = SftpServer::openssh;
    // OpenSSH's sftp-server announcing this maximum write length instead of its own.
    std::optional<quint64> announcedWriteLength;
    // OpenSSH's sftp-server writing a line per request to the log that tests read; benchmarks
    // turn it off, as a deployed server has it.
    bool logRequests = true;
    QStringList hostKeyTypes{QStringLiteral("ed25519"), QStringLiteral("rsa")};
};

// A real OpenSSH server on 127.0.0.1 at a free port, in a fresh temporary folder, with a test
// account that has a random password and a set of client keys. Tests reach the server's disk
// directly through the helpers below. Needs root (it creates the account and runs sshd).
class SFTPBrowser;
class SFTPService;

class TestServer {
public:
    enum class ClientKey { ed25519, ed25519Encrypted, rsa, ecdsa, rsaPem };

    using Options = TestServerOptions;

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Returns false with a reason when the server cannot run here.
    bool start(QString* error, const Options& options = Options());
    // Same port and host keys, other options.
    bool restart(const Options& options, QString* error);
    // Same port and options, newly generated host keys.
    bool restartWithNewHostKeys(QString* error);
    void stop();
    // Kills every serving process below the listener: open connections die, new ones are served.
    void killSessions();
    // Stops (SIGSTOP) or continues the serving processes: a server that keeps the connection
    // open and answers nothing.
    void pauseSessions();
    void resumeSessions();
    // Stops or continues the listener itself: new connections are taken by the kernel and then
    // never answered.
    void pauseListener();
    void resumeListener();

    // Fills a browser's connection fields with this server's address and the test account.
    void fillLogin(SFTPBrowser& browser) const;
    // Connects a service to this server as the test account, with its password.
    QCoro::Task<void> connectService(SFTPService& service) const;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    static QString userName();
    static QString password();
    static SFTPCredential passwordCredential() { return SFTPCredential::password(password()); }
    static QString clientKeyText(ClientKey key);
    static QString clientKeyPassphrase();

    // The host key of the given type as a known_hosts line names it: "ssh-rsa AAAA…".
    QByteArray hostPublicKey(const QString& type) const;
    // What `ssh-keygen -lf` prints as the fingerprint of the host key of the given type.
    QString hostKeyFingerprint(const QString& type = QStringLiteral("ed25519")) const;
    // What sshd and sftp-server have logged so far (gesftpserver logs nothing).
    QString serverLog() const;
    QString sftpLog() const;
    // Waits, turning the event loop, until nothing has been logged for `quietMs`: work a client
    // does in the background (a git probe after a listing, a closing session) ends up in the log
    // a little after the call that started it returns. False when the log never settles.
    bool waitForQuietSftpLog(int quietMs = 300, int timeoutMs = 20000) const;

    // A new empty folder owned by the test account; returns its absolute path.
    QString freshFolder(const QString& name);
    void writeFile(const QString& path, const QByteArray& bytes);
    // The same for a path given as bytes, which need not be UTF-8.
    void writeFile(const QByteArray& path, const QByteArray& bytes);
    void makeFifo(const QString& path);
    // A character device node, such as 1, 5 for what /dev/zero is.
    void makeDevice(const QString& path, unsigned major, unsigned minor);
    QByteArray readFile(const QString& path) const;
    void makeFolder(const QString& path);
    void makeSymlink(const QString& target, const QString& linkPath);

private:
    bool generateHostKeys(QString* error);
    bool writeConfig(QString* error);
    bool launch(QString* error);
    QString etc(const QString& name) const;
    void giveToAccount(const QString& path) const;
    void giveToAccount(const QByteArray& nativePath) const;

    std::unique_ptr<QTemporaryDir> m_base;
    Options m_options;
    std::unique_ptr<QProcess> m_sshd;
    int m_port = 0;
    int m_folderCount = 0;
};

// Starts the server or fails the test; with VORREL_ALLOW_NO_SERVER set, skips it instead.
#define VORREL_START_SERVER(server, ...)                                                           \
    do {                                                                                           \
        QString startError_;                                                                       \
        if (!(server).start(&startError_, ##__VA_ARGS__)) {                                        \
            if (qEnvironmentVariableIsSet("VORREL_ALLOW_NO_SERVER"))                               \
                QSKIP(qPrintable(QStringLiteral("no test SFTP server: ") + startError_));          \
            QFAIL(qPrintable(QStringLiteral("The test SFTP server could not start: ") +            \
                             startError_));                                                        \
        }                                                                                          \
    } while (false)
