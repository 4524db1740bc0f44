#pragma once

#include "CancellationToken.h"
#include "ConnectionState.h"
#include "RemoteFile.h"
#include "SFTPAttributes.h"
#include "SFTPCredential.h"
#include "SSHAuthMethod.h"
#include "TransferProgress.h"

#include <QObject>
#include <QThread>
#include <QVector>
#include <qcoro/qcorotask.h>

class SFTPJobs;
class SFTPWorker;

// The one object through which Vorrel talks to a server: at most one SSH connection with one SFTP
// channel, used from its own thread. Every operation is a coroutine that resumes on the thread
// the service lives on; each SFTP request is one job on the worker, so operations started
// together interleave on the channel.
class SFTPService : public QObject {
    Q_OBJECT

public:
    using State = ConnectionState;

    explicit SFTPService(QObject* parent = nullptr);
    ~SFTPService() override;

    // Opens the connection: host key checked on first use, then authentication, then the SFTP
    // channel. `host` and `port` are used exactly as given.
    QCoro::Task<void> connect(QString host, int port, QString username, SFTPCredential credential);
    // Closes the channel and the connection; never throws, harmless when closed. A request
    // blocked on the server fails at once instead of holding the disconnect back.
    QCoro::Task<void> disconnect();

    // Every operation below throws SFTPServiceError::notConnected before any other effect when no
    // SFTP channel is open, and otherwise passes the server's errors on unchanged.

    // The folder's entries, folders first, then by name.
    QCoro::Task<QVector<RemoteFile>> listDirectory(QString path);
    QCoro::Task<SFTPAttributes> itemAttributes(QString path);
    // The whole file; fileTooLarge, before anything is read, when its size is above `limit`, and
    // notRegularFile for a device, pipe or socket.
    QCoro::Task<QByteArray> readFile(QString path, quint64 limit);
    // Replaces the file's contents; an existing file keeps its mode.
    QCoro::Task<void> writeFile(QByteArray bytes, QString path);
    // A new empty file; alreadyExists when something is there.
    QCoro::Task<void> createFile(QString path);
    // Succeeds when something already exists at the path.
    QCoro::Task<void> makeDirectory(QString path);
    // alreadyExists, and nothing sent, when something is at the new path.
    QCoro::Task<void> renameItem(QString oldPath, QString newPath);
    // A folder goes with everything in it; links are removed, never followed. The first failure
    // stops the removal.
    QCoro::Task<void> removeItem(QString path, bool isDirectory);
    QCoro::Task<void> setPermissions(QString path, quint32 mode);

    // Copies one request at a time (32,768-byte reads, 32,000-byte writes), reporting progress
    // after each chunk and checking for cancellation between chunks. On failure the receiving side
    // keeps what was written so far. Only regular files are downloaded (notRegularFile), and the
    // local file is replaced only once the remote one is open.
    QCoro::Task<void> downloadFile(QString remotePath, QString localPath,
                                   TransferProgress progress = {},
                                   CancellationToken cancellation = {});
    QCoro::Task<void> uploadFile(QString localPath, QString remotePath,
                                 TransferProgress progress = {},
                                 CancellationToken cancellation = {});

    static constexpr quint32 downloadChunk = 32768;
    // Folders at least this large are ordered on the thread pool.
    static constexpr int backgroundSortThreshold = 5000;
    static constexpr quint32 uploadChunk = 32000;

    static SSHAuthMethod authenticationMethod(const SFTPCredential& credential,
                                              const QString& username);

    State state() const;

signals:
    // An operation found the open connection gone. The service stays connected until disconnect;
    // told once per connection.
    void connectionLost();

public:
    // Closes the connection and ends every operation still waiting: those in flight get their
    // result, later requests a CancellationError. Owners call it before their own state goes, so
    // that no operation is resumed into a destroyed object; the destructor calls it too.
    void shutdown();

private:
    // The requests of this service's operations.
    SFTPJobs jobs() const;

    QThread m_thread;
    SFTPWorker* m_worker;
};
