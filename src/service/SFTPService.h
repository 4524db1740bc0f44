#pragma once

#include "CancellationToken.h"
#include "ChunkLoop.h"
#include "RemoteFile.h"
#include "RemoteHandle.h"
#include "SFTPAttributes.h"
#include "SFTPCredential.h"
#include "SFTPRequest.h"
#include "SSHAuthMethod.h"
#include "TransferProgress.h"

#include <QObject>
#include <QThread>
#include <QVector>
#include <qcoro/qcorotask.h>

// The one object through which Vorrel talks to a server: at most one SSH connection with one SFTP
// channel, used from its own thread. Every operation is a coroutine that resumes on the thread
// the service lives on; each SFTP request is one job on the worker, so operations started
// together interleave on the channel.
class SFTPService : public QObject {
    Q_OBJECT

public:
    using State = SFTPWorker::State;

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

    State state() const { return m_worker->state(); }

    // Closes the connection and ends every operation still waiting: those in flight get their
    // result, later requests a CancellationError. Owners call it before their own state goes, so
    // that no operation is resumed into a destroyed object; the destructor calls it too.
    void shutdown();

private:
    template <typename T> SFTPRequest<T> request(typename SFTPRequest<T>::Job job) {
        return SFTPRequest<T>(this, m_worker, std::move(job));
    }

    SFTPRequest<void> connectRequest(QString host, int port, QString username,
                                     SFTPCredential credential);
    SFTPRequest<void> disconnectRequest();
    SFTPRequest<SFTPAttributes> statRequest(QString path);
    SFTPRequest<RemoteHandle> openDirectoryRequest(QString path);
    SFTPRequest<DirectoryBatch> readDirectoryRequest(RemoteHandle directory, QString folderPath);
    SFTPRequest<void> closeRequest(RemoteHandle handle);
    SFTPRequest<void> requireChannelRequest();
    SFTPRequest<SFTPAttributes> linkStatRequest(QString path);
    // The attributes, or none when the STAT fails.
    SFTPRequest<std::optional<SFTPAttributes>> optionalStatRequest(QString path);
    SFTPRequest<RemoteHandle> openRequest(QString path, SFTPWorker::OpenMode mode);
    SFTPRequest<ReadBatch> readAheadRequest(RemoteHandle file, quint64 offset);
    SFTPRequest<int> writeChunkSizeRequest();
    SFTPRequest<void> writeRequest(RemoteHandle file, quint64 offset, QByteArray bytes);
    SFTPRequest<void> makeDirectoryRequest(QString path);
    SFTPRequest<void> renameRequest(QString oldPath, QString newPath);
    SFTPRequest<void> removeFileRequest(QString path);
    SFTPRequest<void> removeDirectoryRequest(QString path);
    SFTPRequest<void> setPermissionsRequest(QString path, quint32 mode);
    // The chunks of a copy, each one job on the worker with progress posted back.
    ChunkLoop downloadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                           TransferProgress progress, CancellationToken cancellation);
    ChunkLoop uploadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                         TransferProgress progress, CancellationToken cancellation);

    // Ends the scope of an open handle: closes it, then throws the first error, `failure` or else
    // the close's own.
    QCoro::Task<void> closeScoped(RemoteHandle handle, std::exception_ptr failure);
    // Hands a progress report to the observer as a separate step on this object's thread; safe
    // to call from the worker.
    void report(const TransferProgress& progress, qint64 done, qint64 total);

    QThread m_thread;
    SFTPWorker* m_worker;
};
