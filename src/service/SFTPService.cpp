#include "SFTPService.h"

#include "NameRecord.h"

SFTPService::SFTPService(QObject* parent)
    : QObject(parent)
    , m_worker(new SFTPWorker) {
    m_thread.setObjectName(QStringLiteral("SFTPService"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

SFTPService::~SFTPService() {
    // Let queued jobs drain, then close the connection on its own thread.
    m_worker->interrupt();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->disconnectSession();
            worker->thread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    delete m_worker;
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
    try {
        co_await closeRequest(directory);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);

    sortFoldersFirst(entries);
    co_return entries;
}
