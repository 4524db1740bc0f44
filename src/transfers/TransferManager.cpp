#include "TransferManager.h"

#include "LocalPath.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"
#include "service/UserMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace {

bool isPending(Transfer::State state) {
    return state == Transfer::State::queued || state == Transfer::State::active;
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString failureFallback(Transfer::Direction direction, const QString& name) {
    const QString verb = direction == Transfer::Direction::download ? QStringLiteral("download")
                                                                    : QStringLiteral("upload");
    return QStringLiteral("Couldn’t ") + verb + QStringLiteral(" “") + name + QStringLiteral("”.");
}

} // namespace

TransferManager::TransferManager(SFTPService& service, QObject* parent)
    : QObject(parent)
    , m_service(service) {}

TransferManager::~TransferManager() {
    // The service stops the running copy at its next chunk; nothing comes back to us.
    if (m_running)
        m_running->cancel();
}

QCoro::Task<void> TransferManager::enqueueDownload(RemoteFile entry, QString localFolder) {
    QPointer<TransferManager> self(this);
    QCoro::Task<void> walk = walkRemote(std::move(entry), std::move(localFolder));
    co_await walk;
    if (self)
        startNext();
}

QCoro::Task<void> TransferManager::enqueueUploads(QStringList localPaths, QString remoteFolder) {
    QPointer<TransferManager> self(this);
    for (const QString& path : localPaths) {
        QCoro::Task<void> walk = walkLocal(QDir::cleanPath(path), remoteFolder, QStringList());
        co_await walk;
        if (!self)
            co_return;
    }
    startNext();
}

QCoro::Task<void> TransferManager::walkRemote(RemoteFile entry, QString localParent) {
    QPointer<TransferManager> self(this);
    // A name that is not UTF-8 gets the readable form here: local names are shown everywhere.
    const std::optional<QString> local =
        LocalPath::childInside(localParent, RemotePath::readable(entry.name));
    if (!local)
        co_return;
    if (!entry.isDirectory) {
        append(new Transfer(entry.name, Transfer::Direction::download, entry.path, *local, this));
        co_return;
    }

    try {
        LocalPath::makeFolders(*local);
    } catch (...) {
        // The downloads below it fail one by one and say why.
    }
    QVector<RemoteFile> children;
    try {
        children = co_await m_service.listDirectory(entry.path);
    } catch (...) {
        // A folder that cannot be listed has nothing to queue.
    }
    if (!self)
        co_return;
    for (const RemoteFile& child : children) {
        QCoro::Task<void> walk = walkRemote(child, *local);
        co_await walk;
        if (!self)
            co_return;
    }
}

QCoro::Task<void> TransferManager::walkLocal(QString localPath, QString remoteParent,
                                             QStringList ancestors) {
    QPointer<TransferManager> self(this);
    const QFileInfo info(localPath);
    const QString name = info.fileName();
    const QString remotePath = RemotePath::join(remoteParent, name);
    // Both tests follow links; a dangling link is skipped like a missing file.
    if (!info.exists())
        co_return;
    if (!info.isDir()) {
        append(new Transfer(name, Transfer::Direction::upload, remotePath, localPath, this));
        co_return;
    }

    const QString canonical = info.canonicalFilePath();
    if (ancestors.contains(canonical))
        co_return;
    ancestors.append(canonical);

    try {
        co_await m_service.makeDirectory(remotePath);
    } catch (...) {
        // The uploads below it fail one by one when the folder is truly missing.
    }
    if (!self)
        co_return;
    const QStringList names = QDir(localPath).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& child : names) {
        QCoro::Task<void> walk =
            walkLocal(localPath + QLatin1Char('/') + child, remotePath, ancestors);
        co_await walk;
        if (!self)
            co_return;
    }
}

void TransferManager::append(Transfer* transfer) {
    transfer->setParent(this);
    m_transfers.append(transfer);
    // Counted by watching each transfer, so the count stays right whoever changes a state.
    const bool pending = isPending(transfer->state());
    connect(transfer, &Transfer::stateChanged, this, [this, transfer, counted = pending]() mutable {
        const bool now = isPending(transfer->state());
        if (now == counted)
            return;
        counted = now;
        m_activeCount += now ? 1 : -1;
        emit activeCountChanged();
    });
    if (pending)
        ++m_activeCount;
    emit transferAdded(transfer);
    if (pending)
        emit activeCountChanged();
}

void TransferManager::startNext() {
    if (m_running)
        return;
    Transfer* next = nullptr;
    for (Transfer* transfer : std::as_const(m_transfers)) {
        if (transfer->state() == Transfer::State::queued) {
            next = transfer;
            break;
        }
    }
    if (!next)
        return;

    next->setState(Transfer::State::active);
    const CancellationToken cancellation;
    m_running = cancellation;
    // The run starts on the next turn of the event loop, so a row of transfers that fail at once
    // never nests one run inside another.
    QMetaObject::invokeMethod(
        this,
        [this, transfer = QPointer<Transfer>(next), cancellation] { run(transfer, cancellation); },
        Qt::QueuedConnection);
}

QCoro::Task<void> TransferManager::run(QPointer<Transfer> transfer,
                                       CancellationToken cancellation) {
    QPointer<TransferManager> self(this);
    if (!transfer) {
        m_running.reset();
        startNext();
        co_return;
    }
    const Transfer::Direction direction = transfer->direction();
    const QString name = transfer->name();
    const QString remotePath = transfer->remotePath();
    const QString localPath = transfer->localPath();
    // The service posts each report to this thread; a report may come after the transfer has
    // ended, or been cleared from the list.
    const TransferProgress progress = [transfer](qint64 done, qint64 total) {
        if (!transfer)
            return;
        transfer->setBytesCompleted(done);
        transfer->setBytesTotal(total);
    };

    std::exception_ptr failure;
    try {
        cancellation.throwIfCancelled();
        if (direction == Transfer::Direction::upload) {
            co_await m_service.uploadFile(localPath, remotePath, progress, cancellation);
        } else {
            LocalPath::makeFolders(QFileInfo(localPath).path());
            co_await m_service.downloadFile(remotePath, localPath, progress, cancellation);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (transfer) {
        if (!failure) {
            transfer->setState(Transfer::State::completed);
        } else if (isCancellation(failure)) {
            transfer->setState(Transfer::State::cancelled);
        } else {
            transfer->setState(Transfer::State::failed,
                               userMessage(failure, failureFallback(direction, name)));
        }
    }
    // Whoever watches the state may have let the manager go.
    if (!self)
        co_return;
    if (!failure && direction == Transfer::Direction::upload && m_onUploadCompleted) {
        // A copy: the callback may replace itself.
        const std::function<void()> callback = m_onUploadCompleted;
        callback();
        if (!self)
            co_return;
    }
    m_running.reset();
    startNext();
}

void TransferManager::cancel(Transfer* transfer) {
    if (!transfer)
        return;
    switch (transfer->state()) {
    case Transfer::State::queued:
        transfer->setState(Transfer::State::cancelled);
        break;
    case Transfer::State::active:
        // The state follows when the service has stopped.
        if (m_running)
            m_running->cancel();
        break;
    case Transfer::State::completed:
    case Transfer::State::cancelled:
    case Transfer::State::failed:
        break;
    }
}

void TransferManager::retry(Transfer* transfer) {
    if (!transfer || (transfer->state() != Transfer::State::failed &&
                      transfer->state() != Transfer::State::cancelled))
        return;
    transfer->setBytesCompleted(0);
    transfer->setState(Transfer::State::queued);
    startNext();
}

void TransferManager::clearFinished() {
    QVector<Transfer*> kept;
    QVector<Transfer*> finished;
    for (Transfer* transfer : std::as_const(m_transfers))
        (transfer->isFinished() ? finished : kept).append(transfer);
    if (finished.isEmpty())
        return;
    m_transfers = std::move(kept);
    emit transfersRemoved();
    // Later: the caller may be inside a signal of one of them.
    for (Transfer* transfer : std::as_const(finished))
        transfer->deleteLater();
}

int TransferManager::activeCount() const {
    return m_activeCount;
}

void TransferManager::setOnUploadCompleted(std::function<void()> callback) {
    m_onUploadCompleted = std::move(callback);
}
