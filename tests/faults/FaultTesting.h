#pragma once

#include "service/RemoteFile.h"
#include "service/RemotePath.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// What the fault tests share: the sentences they expect, faults made on the real server, and a
// small file system of their own.
namespace FaultTesting {

inline const QString connectionLost = QStringLiteral("The connection to the server was lost.");

inline QByteArray readLocal(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline RemoteFile remoteFile(const QString& path, bool isDirectory = false) {
    RemoteFile file;
    file.path = path;
    file.name = RemotePath::lastComponent(path);
    file.isDirectory = isDirectory;
    return file;
}

// Kills the serving processes where they stand: stopped first, so that a copy the worker runs on
// its own cannot finish in between.
inline void killMidway(TestServer& server) {
    server.pauseSessions();
    server.killSessions();
}

// Lets the event loop turn one pass at a time until the SFTP log, from `since` on, holds `what`
// at least `count` times. A listing, a removal or a save sends its next request only after the
// previous one has resumed on this thread, so once the loop stops turning the operation stands
// where the log shows it, at most one request further.
inline bool stepUntilLogged(const TestServer& server, const QString& what, int count, int since,
                            int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (server.sftpLog().mid(since).count(what) < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

// Waits, without turning the event loop, until the SFTP log has not grown for `quietMs`: an
// operation that needs this thread to go on has then stopped where it stands.
inline bool logStandsStill(const TestServer& server, int quietMs = 300, int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    int size = server.sftpLog().size();
    QDeadlineTimer quiet(quietMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(10);
        const int now = server.sftpLog().size();
        if (now != size) {
            size = now;
            quiet.setRemainingTime(quietMs);
        } else if (quiet.hasExpired()) {
            return true;
        }
    }
    return false;
}

// A tmpfs mounted at a folder for one test, unmounted when the object goes.
class ScratchMount {
public:
    explicit ScratchMount(QString path)
        : m_path(std::move(path)) {}
    ~ScratchMount() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // `options` as mount(8) takes them for tmpfs ("size=1m"); false with the reason otherwise.
    bool mount(const QByteArray& options, QString* error) { return call(0, options, error); }
    bool remount(bool readOnly, const QByteArray& options, QString* error) {
        return call(MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options, error);
    }
    const QString& path() const { return m_path; }

private:
    bool call(unsigned long flags, const QByteArray& options, QString* error) {
        const QByteArray native = QFile::encodeName(m_path);
        if (::mount("tmpfs", native.constData(), "tmpfs", flags | MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            *error = QStringLiteral("cannot mount a tmpfs (%1) at %2: %3")
                         .arg(QString::fromLatin1(options), m_path,
                              QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_mounted = true;
        return true;
    }

    QString m_path;
    bool m_mounted = false;
};

} // namespace FaultTesting
