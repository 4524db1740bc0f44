#include "SFTPService.h"

#include "LocalFile.h"
#include "NameRecord.h"
#include "RemotePath.h"
#include "SFTPJobs.h"
#include "SFTPServiceError.h"
#include "SFTPWorker.h"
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
    // Only a loss of the connection still open counts: one closed since is no news.
    QObject::connect(m_worker, &SFTPWorker::connectionLost, this, [this](quint64 generation) {
        if (generation == m_worker->connectionGeneration())
            emit connectionLost();
    });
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
    m_worker->jobQueued();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->jobStarted();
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
    co_await jobs().connectRequest(std::move(host), port, std::move(username),
                                   std::move(credential));
}

QCoro::Task<void> SFTPService::disconnect() {
    m_worker->interrupt();
    co_await jobs().disconnectRequest();
}

SFTPService::State SFTPService::state() const {
    return m_worker->state();
}

SFTPJobs SFTPService::jobs() const {
    return SFTPJobs(const_cast<SFTPService*>(this), m_worker);
}

SSHAuthMethod SFTPService::authenticationMethod(const SFTPCredential& credential,
                                                const QString& username) {
    return SSHAuthMethod::fromCredential(credential, username);
}

QCoro::Task<SFTPAttributes> SFTPService::itemAttributes(QString path) {
    co_return co_await jobs().statRequest(path);
}

namespace {

// A batch of a listing: its entries, and the sort keys of their names.
struct ListedBatch {
    QVector<RemoteFile> entries;
    NameCollation::Keys keys;
};

ListedBatch listedBatch(const std::vector<NameRecord>& records, const QString& folder) {
    ListedBatch batch;
    batch.entries.reserve(int(records.size()));
    for (const NameRecord& record : records) {
        if (std::optional<RemoteFile> entry = record.toRemoteFile(folder))
            batch.entries.push_back(std::move(*entry));
    }
    batch.keys = nameKeys(batch.entries);
    return batch;
}

} // namespace

QCoro::Task<QVector<RemoteFile>> SFTPService::listDirectory(QString path) {
    const RemoteHandle directory = co_await jobs().openDirectoryRequest(path);

    // Each batch's records become entries, with their names' sort keys, on the thread pool while
    // the next batch is on its way.
    std::vector<QFuture<ListedBatch>> batches;
    std::exception_ptr failure;
    try {
        for (;;) {
            DirectoryBatch batch = co_await jobs().readDirectoryRequest(directory);
            batches.push_back(QtConcurrent::run(listedBatch, std::move(batch.records), path));
            if (batch.atEnd)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The folder handle is closed on every path; the first failure is the one passed on.
    co_await jobs().closeScoped(directory, failure);

    QVector<RemoteFile> entries;
    NameCollation::Keys keys;
    for (QFuture<ListedBatch>& future : batches) {
        ListedBatch batch = co_await future;
        entries.append(batch.entries);
        keys.append(std::move(batch.keys));
    }
    // Ordering a large folder takes long enough to be felt: it runs on the thread pool.
    if (entries.size() < backgroundSortThreshold) {
        sortFoldersFirst(entries, keys);
        co_return entries;
    }
    auto sorting = std::make_shared<std::pair<QVector<RemoteFile>, NameCollation::Keys>>(
        std::move(entries), std::move(keys));
    // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
    QFuture<QVector<RemoteFile>> sorted = QtConcurrent::run([sorting] {
        sortFoldersFirst(sorting->first, sorting->second);
        return std::move(sorting->first);
    });
    co_return co_await sorted;
}

QCoro::Task<QByteArray> SFTPService::readFile(QString path, quint64 limit) {
    const SFTPAttributes attributes = co_await jobs().statRequest(path);
    if (!attributes.isRegularFile())
        throw SFTPServiceError::notRegularFile(RemotePath::lastComponent(path));
    if (attributes.size && *attributes.size > limit)
        throw SFTPServiceError::fileTooLarge(*attributes.size, limit);

    // A size of 0 or none (files under /proc) says nothing about how much will come: there the
    // limit also bounds what is read.
    const bool sizeKnown = attributes.size && *attributes.size > 0;

    const RemoteHandle file = co_await jobs().openRequest(path, SFTPWorker::OpenMode::read);
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        for (;;) {
            const ReadBatch batch = co_await jobs().readAheadRequest(file, quint64(bytes.size()));
            bytes.append(batch.bytes);
            if (batch.atEnd)
                break;
            if (!sizeKnown && quint64(bytes.size()) > limit)
                throw SFTPServiceError::fileTooLarge(quint64(bytes.size()), limit);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_await jobs().closeScoped(file, failure);
    co_return bytes;
}

QCoro::Task<void> SFTPService::writeFile(QByteArray bytes, QString path) {
    const RemoteHandle file =
        co_await jobs().openRequest(path, SFTPWorker::OpenMode::writeCreateTruncate);
    std::exception_ptr failure;
    try {
        const int chunk = co_await jobs().writeChunkSizeRequest();
        for (int offset = 0; offset < bytes.size(); offset += chunk)
            co_await jobs().writeRequest(file, quint64(offset), bytes.mid(offset, chunk));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await jobs().closeScoped(file, failure);
}

QCoro::Task<void> SFTPService::createFile(QString path) {
    bool exists = false;
    try {
        co_await jobs().statRequest(path);
        exists = true;
    } catch (...) {
        // Absent, or not ours to tell: the open below decides.
    }
    if (exists)
        throw SFTPServiceError::alreadyExists(RemotePath::lastComponent(path));
    const RemoteHandle file =
        co_await jobs().openRequest(path, SFTPWorker::OpenMode::writeCreateTruncate);
    co_await jobs().closeScoped(file, nullptr);
}

QCoro::Task<void> SFTPService::makeDirectory(QString path) {
    std::exception_ptr failure;
    try {
        co_await jobs().makeDirectoryRequest(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Whatever already stands there counts as done.
    try {
        co_await jobs().statRequest(path);
    } catch (...) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> SFTPService::renameItem(QString oldPath, QString newPath) {
    // Some servers replace what is at the new path; nothing is replaced here. Only a change of
    // case on a server that ignores case finds the entry itself there.
    std::optional<SFTPAttributes> existing;
    try {
        existing = co_await jobs().linkStatRequest(newPath);
    } catch (const SSHError&) {
        // Absent, or not ours to tell: the rename decides.
    }
    if (existing) {
        bool same = false;
        if (oldPath.compare(newPath, Qt::CaseInsensitive) == 0) {
            const SFTPAttributes old = co_await jobs().linkStatRequest(oldPath);
            same = old == *existing;
        }
        if (!same)
            throw SFTPServiceError::alreadyExists(RemotePath::lastComponent(newPath));
    }
    co_await jobs().renameRequest(oldPath, newPath);
}

QCoro::Task<void> SFTPService::removeItem(QString path, bool isDirectory) {
    if (!isDirectory) {
        co_await jobs().removeFileRequest(path);
        co_return;
    }
    const QVector<RemoteFile> children = co_await listDirectory(path);
    for (const RemoteFile& child : children)
        co_await removeItem(child.path, child.isDirectory);
    co_await jobs().removeDirectoryRequest(path);
}

QCoro::Task<void> SFTPService::setPermissions(QString path, quint32 mode) {
    co_await jobs().setPermissionsRequest(path, mode);
}

QCoro::Task<void> SFTPService::downloadFile(QString remotePath, QString localPath,
                                            TransferProgress progress,
                                            CancellationToken cancellation) {
    const std::optional<SFTPAttributes> attributes =
        co_await jobs().optionalStatRequest(remotePath);
    if (attributes && !attributes->isRegularFile())
        throw SFTPServiceError::notRegularFile(RemotePath::lastComponent(remotePath));
    const qint64 total = attributes && attributes->size ? qint64(*attributes->size) : 0;
    jobs().report(progress, 0, total);

    // The local file is replaced only once the remote one is open: a file that is gone or
    // unreadable on the server leaves the user's copy as it was.
    const RemoteHandle file = co_await jobs().openRequest(remotePath, SFTPWorker::OpenMode::read);
    std::optional<LocalFile> local;
    std::exception_ptr failure;
    try {
        local.emplace(LocalFile::createForWriting(localPath));
        co_await jobs().downloadLoop(file, total, local->descriptor(), localPath, progress,
                                     cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (local)
        local->close();
    co_await jobs().closeScoped(file, failure);
}

QCoro::Task<void> SFTPService::uploadFile(QString localPath, QString remotePath,
                                          TransferProgress progress,
                                          CancellationToken cancellation) {
    co_await jobs().requireChannelRequest();
    const qint64 total = LocalFile::sizeOf(localPath);
    jobs().report(progress, 0, total);

    LocalFile local = LocalFile::openForReading(localPath);
    const RemoteHandle file =
        co_await jobs().openRequest(remotePath, SFTPWorker::OpenMode::writeCreateTruncate);
    std::exception_ptr failure;
    try {
        co_await jobs().uploadLoop(file, total, local.descriptor(), localPath, progress,
                                   cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    local.close();
    co_await jobs().closeScoped(file, failure);
}
