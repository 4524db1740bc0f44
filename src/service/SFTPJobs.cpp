/*
 * Builds each service operation as an SFTPRequest whose job runs the matching SFTPWorker call,
 * with `home` where the result is resumed. Every lambda captures its arguments by value, so a job
 * never refers to the caller's variables when it runs. The copy loops keep their byte count inside
 * a mutable lambda, run one chunk per job, and post progress to `home` as queued calls.
 */
#include "SFTPJobs.h"

#include "SFTPService.h"
#include "SSHError.h"

#include <algorithm>

SFTPRequest<void> SFTPJobs::connectRequest(QString host, int port, QString username,
                                           SFTPCredential credential) const {
    return request<void>([host, port, username, credential](SFTPWorker& worker) {
        worker.connectSession(host, port, username, credential);
    });
}

SFTPRequest<void> SFTPJobs::disconnectRequest() const {
    return request<void>([](SFTPWorker& worker) { worker.disconnectSession(); });
}

SFTPRequest<SFTPAttributes> SFTPJobs::statRequest(QString path) const {
    return request<SFTPAttributes>([path](SFTPWorker& worker) { return worker.stat(path); });
}

SFTPRequest<RemoteHandle> SFTPJobs::openDirectoryRequest(QString path) const {
    return request<RemoteHandle>([path](SFTPWorker& worker) { return worker.openDirectory(path); });
}

SFTPRequest<DirectoryBatch> SFTPJobs::readDirectoryRequest(RemoteHandle directory) const {
    return request<DirectoryBatch>(
        [directory](SFTPWorker& worker) { return worker.readDirectory(directory); });
}

SFTPRequest<void> SFTPJobs::closeRequest(RemoteHandle handle) const {
    return request<void>([handle](SFTPWorker& worker) { worker.close(handle); });
}

SFTPRequest<void> SFTPJobs::requireChannelRequest() const {
    return request<void>([](SFTPWorker& worker) { worker.requireChannel(); });
}

SFTPRequest<SFTPAttributes> SFTPJobs::linkStatRequest(QString path) const {
    return request<SFTPAttributes>([path](SFTPWorker& worker) { return worker.linkStat(path); });
}

SFTPRequest<std::optional<SFTPAttributes>> SFTPJobs::optionalStatRequest(QString path) const {
    return request<std::optional<SFTPAttributes>>([path](SFTPWorker& worker) {
        // Called outside the try, so a missing channel still throws instead of reading as "no such
        // file". Only an SSHError from the STAT becomes none; other exception types propagate.
        worker.requireChannel();
        try {
            return std::optional(worker.stat(path));
        } catch (const SSHError&) {
            return std::optional<SFTPAttributes>();
        }
    });
}

SFTPRequest<RemoteHandle> SFTPJobs::openRequest(QString path, SFTPWorker::OpenMode mode) const {
    return request<RemoteHandle>(
        [path, mode](SFTPWorker& worker) { return worker.open(path, mode); });
}

SFTPRequest<ReadBatch> SFTPJobs::readAheadRequest(RemoteHandle file, quint64 offset) const {
    return request<ReadBatch>(
        [file, offset](SFTPWorker& worker) { return worker.readAhead(file, offset); });
}

SFTPRequest<int> SFTPJobs::writeChunkSizeRequest() const {
    return request<int>([](SFTPWorker& worker) { return worker.writeChunkSize(); });
}

SFTPRequest<void> SFTPJobs::writeRequest(RemoteHandle file, quint64 offset,
                                         QByteArray bytes) const {
    return request<void>(
        [file, offset, bytes](SFTPWorker& worker) { worker.write(file, offset, bytes); });
}

SFTPRequest<void> SFTPJobs::makeDirectoryRequest(QString path) const {
    return request<void>([path](SFTPWorker& worker) { worker.makeDirectory(path); });
}

SFTPRequest<void> SFTPJobs::renameRequest(QString oldPath, QString newPath) const {
    return request<void>(
        [oldPath, newPath](SFTPWorker& worker) { worker.rename(oldPath, newPath); });
}

SFTPRequest<void> SFTPJobs::removeFileRequest(QString path) const {
    return request<void>([path](SFTPWorker& worker) { worker.removeFile(path); });
}

SFTPRequest<void> SFTPJobs::removeDirectoryRequest(QString path) const {
    return request<void>([path](SFTPWorker& worker) { worker.removeDirectory(path); });
}

SFTPRequest<void> SFTPJobs::setPermissionsRequest(QString path, quint32 mode) const {
    return request<void>([path, mode](SFTPWorker& worker) { worker.setPermissions(path, mode); });
}

QCoro::Task<void> SFTPJobs::closeScoped(RemoteHandle handle, std::exception_ptr failure) const {
    try {
        // A close error is swallowed only when an earlier failure exists, because that failure
        // takes precedence; otherwise it is rethrown.
        co_await closeRequest(handle);
    } catch (...) {
        if (!failure)
            throw;
    }
    // Reached after a successful or swallowed close. The earlier failure is rethrown, so the
    // caller sees it and not the close's error.
    if (failure)
        std::rethrow_exception(failure);
}

ChunkLoop SFTPJobs::downloadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                                 TransferProgress progress, CancellationToken cancellation) const {
    return ChunkLoop(
        m_home, m_worker, [=, home = m_home, done = qint64(0)](SFTPWorker& worker) mutable {
            cancellation.throwIfCancelled();
            quint32 length = SFTPService::downloadChunk;
            // With a chunk of N and a total of 2.5N, reads ask for N, N, then 0.5N. A total of
            // 1000 below N asks for exactly 1000. A total of 0 or less always asks for a full
            // chunk.
            if (done == 0 && total >= 1 && total < qint64(SFTPService::downloadChunk))
                length = quint32(total);
            else if (done > 0 && total >= 1)
                length = quint32(std::min<qint64>(total - done, SFTPService::downloadChunk));
            const qint64 count =
                worker.downloadChunk(file, quint64(done), length, localFile, localPath);
            // A zero-byte read ends the loop, the only stop when the size is unknown.
            if (count == 0)
                return true;
            done += count;
            // The reported total never falls below done, so a file that grew past its stated size
            // never shows more than complete.
            report(home, progress, done, std::max(total, done));
            // A known size ends the copy without a final read for the end of the file.
            return total >= 1 && done >= total;
        });
}

ChunkLoop SFTPJobs::uploadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                               TransferProgress progress, CancellationToken cancellation) const {
    return ChunkLoop(m_home, m_worker,
                     [=, home = m_home, done = qint64(0)](SFTPWorker& worker) mutable {
                         cancellation.throwIfCancelled();
                         const qint64 count = worker.uploadChunk(
                             file, quint64(done), SFTPService::uploadChunk, localFile, localPath);
                         if (count == 0)
                             return true;
                         done += count;
                         report(home, progress, done, std::max(total, done));
                         // Uploads have no stop based on size; they end only when uploadChunk
                         // returns zero bytes.
                         return false;
                     });
}

void SFTPJobs::report(QObject* home, const TransferProgress& progress, qint64 done, qint64 total) {
    // Without an observer nothing is posted. Each report is its own queued call on home's thread,
    // with done and total copied at this moment, so reports arrive in the order they were made.
    if (progress) {
        QMetaObject::invokeMethod(
            home, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
    }
}
