#pragma once

#include "Transfer.h"
#include "service/CancellationToken.h"
#include "service/RemoteFile.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class SFTPService;

// The queue of downloads and uploads: folders expand into one transfer per file, and one
// transfer runs at a time. Lives on the main thread for the browser's whole life, across
// disconnects.
class TransferManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int activeCount READ activeCount NOTIFY activeCountChanged)

public:
    explicit TransferManager(SFTPService& service, QObject* parent = nullptr);
    ~TransferManager() override;

    // Queues the entry (a file, or a folder with everything below it) into `localFolder`, then
    // starts the queue. Returns once everything is queued.
    QCoro::Task<void> enqueueDownload(RemoteFile entry, QString localFolder);
    // Queues local files and folders into `remoteFolder`, in order, then starts the queue.
    QCoro::Task<void> enqueueUploads(QStringList localPaths, QString remoteFolder);

    void cancel(Transfer* transfer);
    void retry(Transfer* transfer);
    void clearFinished();

    // In queue order; the manager owns them.
    const QVector<Transfer*>& transfers() const { return m_transfers; }
    // Queued and active transfers.
    int activeCount() const;
    // Whether a transfer runs now.
    bool isRunning() const { return m_running.has_value(); }

    // Called after each successful upload.
    void setOnUploadCompleted(std::function<void()> callback);

signals:
    // The list gained or lost transfers.
    void transferAdded(Transfer* transfer);
    void transfersRemoved();
    void activeCountChanged();

private:
    // One step of a download walk: a file becomes a transfer, a folder is made locally and its
    // listing walked, depth first.
    QCoro::Task<void> walkRemote(RemoteFile entry, QString localParent);
    // One step of an upload walk. `ancestors` holds the canonical paths of the folders being
    // walked, so a link back to one of them is not entered again.
    QCoro::Task<void> walkLocal(QString localPath, QString remoteParent, QStringList ancestors);
    void append(Transfer* transfer);
    void startNext();
    QCoro::Task<void> run(QPointer<Transfer> transfer, CancellationToken cancellation);

    SFTPService& m_service;
    QVector<Transfer*> m_transfers;
    std::function<void()> m_onUploadCompleted;
    // The running transfer's cancellation; none while idle.
    std::optional<CancellationToken> m_running;
    int m_activeCount = 0;
};
