#pragma once

#include "CancellationToken.h"
#include "ChunkLoop.h"
#include "RemoteHandle.h"
#include "SFTPAttributes.h"
#include "SFTPCredential.h"
#include "SFTPRequest.h"
#include "TransferProgress.h"

#include <qcoro/qcorotask.h>

// The requests of the service's operations, one job each on the worker, resumed on the thread of
// `home` (the service). A copy's chunks are one job each too, queued one after the other.
class SFTPJobs {
public:
    SFTPJobs(QObject* home, SFTPWorker* worker)
        : m_home(home)
        , m_worker(worker) {}

    SFTPRequest<void> connectRequest(QString host, int port, QString username,
                                     SFTPCredential credential) const;
    SFTPRequest<void> disconnectRequest() const;
    SFTPRequest<SFTPAttributes> statRequest(QString path) const;
    SFTPRequest<SFTPAttributes> linkStatRequest(QString path) const;
    // The attributes, or none when the STAT fails.
    SFTPRequest<std::optional<SFTPAttributes>> optionalStatRequest(QString path) const;
    SFTPRequest<RemoteHandle> openDirectoryRequest(QString path) const;
    SFTPRequest<DirectoryBatch> readDirectoryRequest(RemoteHandle directory) const;
    SFTPRequest<void> closeRequest(RemoteHandle handle) const;
    SFTPRequest<void> requireChannelRequest() const;
    SFTPRequest<RemoteHandle> openRequest(QString path, SFTPWorker::OpenMode mode) const;
    SFTPRequest<ReadBatch> readAheadRequest(RemoteHandle file, quint64 offset) const;
    SFTPRequest<int> writeChunkSizeRequest() const;
    SFTPRequest<void> writeRequest(RemoteHandle file, quint64 offset, QByteArray bytes) const;
    SFTPRequest<void> makeDirectoryRequest(QString path) const;
    SFTPRequest<void> renameRequest(QString oldPath, QString newPath) const;
    SFTPRequest<void> removeFileRequest(QString path) const;
    SFTPRequest<void> removeDirectoryRequest(QString path) const;
    SFTPRequest<void> setPermissionsRequest(QString path, quint32 mode) const;

    // The chunks of a copy, each one job on the worker with progress posted back.
    ChunkLoop downloadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                           TransferProgress progress, CancellationToken cancellation) const;
    ChunkLoop uploadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                         TransferProgress progress, CancellationToken cancellation) const;

    // Hands a progress report to the observer as a separate step on the service's thread; safe
    // to call from the worker.
    void report(const TransferProgress& progress, qint64 done, qint64 total) const {
        report(m_home, progress, done, total);
    }

    // Ends the scope of an open handle: closes it, then throws the first error, `failure` or else
    // the close's own.
    QCoro::Task<void> closeScoped(RemoteHandle handle, std::exception_ptr failure) const;

private:
    template <typename T> SFTPRequest<T> request(typename SFTPRequest<T>::Job job) const {
        return SFTPRequest<T>(m_home, m_worker, std::move(job));
    }
    static void report(QObject* home, const TransferProgress& progress, qint64 done, qint64 total);

    QObject* m_home;
    SFTPWorker* m_worker;
};
