#include "SFTPService.h"

#include "LocalFile.h"
#include "NameRecord.h"

#include "RemotePath.h"
#include "SFTPServiceError.h"
#include "SSHError.h"
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

SFTPService::SFTPService(QObject* parent)
    : QObject(parent)
    , m_worker(new SFTPWorker) {
    m_thread.setObjectName(QStringLiteral("SFTPService"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

SFTPService::~SFTPService() {
    shutdown();
    delete m_worker;
}

void SFTPService::shutdown() {
    if (m_worker->isStopped())
        return;
    // From here on new requests end at once; the queued ones drain, then the connection closes
    // on its own thread.
    m_worker->stop();
    m_worker->interrupt();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->disconnectSession();
            worker->thread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    // Hand every waiting operation its result now, so that none is left suspended: each one
    // runs to its end, its further requests failing with a cancellation.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QCoro::Task<void> SFTPService::connect(QString host, int port, QString username,
                                       SFTPCredential credential) {
    co_await connectRequest(std::move(host), port, std::move(username), std::move(credential));
}

QCoro::Task<void> SFTPService::disconnect() {
    m_worker->interrupt();
    co_await disconnectRequest();
}

SSHAuthMethod SFTPService::authenticationMethod(const SFTPCredential& credential,
                                                const QString& username) {
    return SSHAuthMethod::fromCredential(credential, username);
}

SFTPRequest<void> SFTPService::connectRequest(QString host, int port, QString username,
                                              SFTPCredential credential) {
    return request<void>([host, port, username, credential](SFTPWorker& worker) {
        worker.connectSession(host, port, username, credential);
    });
}

SFTPRequest<void> SFTPService::disconnectRequest() {
    return request<void>([](SFTPWorker& worker) { worker.disconnectSession(); });
}

SFTPRequest<SFTPAttributes> SFTPService::statRequest(QString path) {
    return request<SFTPAttributes>([path](SFTPWorker& worker) { return worker.stat(path); });
}

SFTPRequest<RemoteHandle> SFTPService::openDirectoryRequest(QString path) {
    return request<RemoteHandle>([path](SFTPWorker& worker) { return worker.openDirectory(path); });
}

SFTPRequest<DirectoryBatch> SFTPService::readDirectoryRequest(RemoteHandle directory,
                                                              QString folderPath) {
    return request<DirectoryBatch>([directory, folderPath](SFTPWorker& worker) {
        return worker.readDirectory(directory, folderPath);
    });
}

SFTPRequest<void> SFTPService::closeRequest(RemoteHandle handle) {
    return request<void>([handle](SFTPWorker& worker) { worker.close(handle); });
}

SFTPRequest<void> SFTPService::requireChannelRequest() {
    return request<void>([](SFTPWorker& worker) { worker.requireChannel(); });
}

SFTPRequest<SFTPAttributes> SFTPService::linkStatRequest(QString path) {
    return request<SFTPAttributes>([path](SFTPWorker& worker) { return worker.linkStat(path); });
}

SFTPRequest<std::optional<SFTPAttributes>> SFTPService::optionalStatRequest(QString path) {
    return request<std::optional<SFTPAttributes>>([path](SFTPWorker& worker) {
        worker.requireChannel();
        try {
            return std::optional(worker.stat(path));
        } catch (const SSHError&) {
            return std::optional<SFTPAttributes>();
        }
    });
}

SFTPRequest<RemoteHandle> SFTPService::openRequest(QString path, SFTPWorker::OpenMode mode) {
    return request<RemoteHandle>(
        [path, mode](SFTPWorker& worker) { return worker.open(path, mode); });
}

SFTPRequest<ReadBatch> SFTPService::readAheadRequest(RemoteHandle file, quint64 offset) {
    return request<ReadBatch>(
        [file, offset](SFTPWorker& worker) { return worker.readAhead(file, offset); });
}

SFTPRequest<int> SFTPService::writeChunkSizeRequest() {
    return request<int>([](SFTPWorker& worker) { return worker.writeChunkSize(); });
}

SFTPRequest<void> SFTPService::writeRequest(RemoteHandle file, quint64 offset, QByteArray bytes) {
    return request<void>(
        [file, offset, bytes](SFTPWorker& worker) { worker.write(file, offset, bytes); });
}

SFTPRequest<void> SFTPService::makeDirectoryRequest(QString path) {
    return request<void>([path](SFTPWorker& worker) { worker.makeDirectory(path); });
}

SFTPRequest<void> SFTPService::renameRequest(QString oldPath, QString newPath) {
    return request<void>(
        [oldPath, newPath](SFTPWorker& worker) { worker.rename(oldPath, newPath); });
}

SFTPRequest<void> SFTPService::removeFileRequest(QString path) {
    return request<void>([path](SFTPWorker& worker) { worker.removeFile(path); });
}

SFTPRequest<void> SFTPService::removeDirectoryRequest(QString path) {
    return request<void>([path](SFTPWorker& worker) { worker.removeDirectory(path); });
}

SFTPRequest<void> SFTPService::setPermissionsRequest(QString path, quint32 mode) {
    return request<void>([path, mode](SFTPWorker& worker) { worker.setPermissions(path, mode); });
}

QCoro::Task<void> SFTPService::closeScoped(RemoteHandle handle, std::exception_ptr failure) {
    try {
        co_await closeRequest(handle);
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

ChunkLoop SFTPService::downloadLoop(RemoteHandle file, qint64 total, int localFile,
                                    QString localPath, TransferProgress progress,
                                    CancellationToken cancellation) {
    return ChunkLoop(this, m_worker, [=, this, done = qint64(0)](SFTPWorker& worker) mutable {
        cancellation.throwIfCancelled();
        quint32 length = downloadChunk;
        if (done == 0 && total >= 1 && total < qint64(downloadChunk))
            length = quint32(total);
        else if (done > 0 && total >= 1)
            length = quint32(std::min<qint64>(total - done, downloadChunk));
        const qint64 count =
            worker.downloadChunk(file, quint64(done), length, localFile, localPath);
        if (count == 0)
            return true;
        done += count;
        report(progress, done, std::max(total, done));
        // A known size ends the copy without a final read for the end of the file.
        return total >= 1 && done >= total;
    });
}

ChunkLoop SFTPService::uploadLoop(RemoteHandle file, qint64 total, int localFile, QString localPath,
                                  TransferProgress progress, CancellationToken cancellation) {
    return ChunkLoop(this, m_worker, [=, this, done = qint64(0)](SFTPWorker& worker) mutable {
        cancellation.throwIfCancelled();
        const qint64 count =
            worker.uploadChunk(file, quint64(done), uploadChunk, localFile, localPath);
        if (count == 0)
            return true;
        done += count;
        report(progress, done, std::max(total, done));
        return false;
    });
}

void SFTPService::report(const TransferProgress& progress, qint64 done, qint64 total) {
    if (progress) {
        QMetaObject::invokeMethod(
            this, [progress, done, total] { progress(done, total); }, Qt::QueuedConnection);
    }
}

QCoro::Task<SFTPAttributes> SFTPService::itemAttributes(QString path) {
    co_return co_await statRequest(path);
}

QCoro::Task<QVector<RemoteFile>> SFTPService::listDirectory(QString path) {
    const RemoteHandle directory = co_await openDirectoryRequest(path);

    QVector<RemoteFile> entries;
    std::exception_ptr failure;
    try {
        for (;;) {
            DirectoryBatch batch = co_await readDirectoryRequest(directory, path);
            entries.append(batch.entries);
            if (batch.atEnd)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The folder handle is closed on every path; the first failure is the one passed on.
    co_await closeScoped(directory, failure);

    // Ordering a large folder takes long enough to be felt: it runs on the thread pool.
    if (entries.size() < backgroundSortThreshold) {
        sortFoldersFirst(entries);
        co_return entries;
    }
    QFuture<QVector<RemoteFile>> sorted = QtConcurrent::run(sortedFoldersFirst, entries);
    co_return co_await sorted;
}

QCoro::Task<QByteArray> SFTPService::readFile(QString path, quint64 limit) {
    const SFTPAttributes attributes = co_await statRequest(path);
    if (!attributes.isRegularFile())
        throw SFTPServiceError::notRegularFile(RemotePath::lastComponent(path));
    if (attributes.size && *attributes.size > limit)
        throw SFTPServiceError::fileTooLarge(*attributes.size, limit);

    // A size of 0 or none (files under /proc) says nothing about how much will come: there the
    // limit also bounds what is read.
    const bool sizeKnown = attributes.size && *attributes.size > 0;

    const RemoteHandle file = co_await openRequest(path, SFTPWorker::OpenMode::read);
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        for (;;) {
            const ReadBatch batch = co_await readAheadRequest(file, quint64(bytes.size()));
            bytes.append(batch.bytes);
            if (batch.atEnd)
                break;
            if (!sizeKnown && quint64(bytes.size()) > limit)
                throw SFTPServiceError::fileTooLarge(quint64(bytes.size()), limit);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await closeScoped(file, failure);
    co_return bytes;
}

QCoro::Task<void> SFTPService::writeFile(QByteArray bytes, QString path) {
    const RemoteHandle file = co_await openRequest(path, SFTPWorker::OpenMode::writeCreateTruncate);
    std::exception_ptr failure;
    try {
        const int chunk = co_await writeChunkSizeRequest();
        for (int offset = 0; offset < bytes.size(); offset += chunk)
            co_await writeRequest(file, quint64(offset), bytes.mid(offset, chunk));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await closeScoped(file, failure);
}

QCoro::Task<void> SFTPService::createFile(QString path) {
    bool exists = false;
    try {
        co_await statRequest(path);
        exists = true;
    } catch (...) {
        // Absent, or not ours to tell: the open below decides.
    }
    if (exists)
        throw SFTPServiceError::alreadyExists(RemotePath::lastComponent(path));
    const RemoteHandle file = co_await openRequest(path, SFTPWorker::OpenMode::writeCreateTruncate);
    co_await closeScoped(file, nullptr);
}

QCoro::Task<void> SFTPService::makeDirectory(QString path) {
    std::exception_ptr failure;
    try {
        co_await makeDirectoryRequest(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Whatever already stands there counts as done.
    try {
        co_await statRequest(path);
    } catch (...) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> SFTPService::renameItem(QString oldPath, QString newPath) {
    // Some servers replace what is at the new path; nothing is replaced here. Only a change of
    // case on a server that ignores case finds the entry itself there.
    std::optional<SFTPAttributes> existing;
    try {
        existing = co_await linkStatRequest(newPath);
    } catch (const SSHError&) {
        // Absent, or not ours to tell: the rename decides.
    }
    if (existing) {
        bool same = false;
        if (oldPath.compare(newPath, Qt::CaseInsensitive) == 0) {
            const SFTPAttributes old = co_await linkStatRequest(oldPath);
            same = old == *existing;
        }
        if (!same)
            throw SFTPServiceError::alreadyExists(RemotePath::lastComponent(newPath));
    }
    co_await renameRequest(oldPath, newPath);
}

QCoro::Task<void> SFTPService::removeItem(QString path, bool isDirectory) {
    if (!isDirectory) {
        co_await removeFileRequest(path);
        co_return;
    }
    const QVector<RemoteFile> children = co_await listDirectory(path);
    for (const RemoteFile& child : children)
        co_await removeItem(child.path, child.isDirectory);
    co_await removeDirectoryRequest(path);
}

QCoro::Task<void> SFTPService::setPermissions(QString path, quint32 mode) {
    co_await setPermissionsRequest(path, mode);
}

QCoro::Task<void> SFTPService::downloadFile(QString remotePath, QString localPath,
                                            TransferProgress progress,
                                            CancellationToken cancellation) {
    const std::optional<SFTPAttributes> attributes = co_await optionalStatRequest(remotePath);
    if (attributes && !attributes->isRegularFile())
        throw SFTPServiceError::notRegularFile(RemotePath::lastComponent(remotePath));
    const qint64 total = attributes && attributes->size ? qint64(*attributes->size) : 0;
    report(progress, 0, total);

    // The local file is replaced only once the remote one is open: a file that is gone or
    // unreadable on the server leaves the user's copy as it was.
    const RemoteHandle file = co_await openRequest(remotePath, SFTPWorker::OpenMode::read);
    std::optional<LocalFile> local;
    std::exception_ptr failure;
    try {
        local.emplace(LocalFile::createForWriting(localPath));
        co_await downloadLoop(file, total, local->descriptor(), localPath, progress, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (local)
        local->close();
    co_await closeScoped(file, failure);
}

QCoro::Task<void> SFTPService::uploadFile(QString localPath, QString remotePath,
                                          TransferProgress progress,
                                          CancellationToken cancellation) {
    co_await requireChannelRequest();
    const qint64 total = LocalFile::sizeOf(localPath);
    report(progress, 0, total);

    LocalFile local = LocalFile::openForReading(localPath);
    const RemoteHandle file =
        co_await openRequest(remotePath, SFTPWorker::OpenMode::writeCreateTruncate);
    std::exception_ptr failure;
    try {
        co_await uploadLoop(file, total, local.descriptor(), localPath, progress, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    local.close();
    co_await closeScoped(file, failure);
}
