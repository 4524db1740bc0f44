#pragma once

#include "RemoteFile.h"
#include "RemoteHandle.h"
#include "SFTPAttributes.h"
#include "SFTPCredential.h"
#include "SFTPRequest.h"
#include "SSHAuthMethod.h"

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

    // The folder's entries, folders first, then by name.
    QCoro::Task<QVector<RemoteFile>> listDirectory(QString path);
    QCoro::Task<SFTPAttributes> itemAttributes(QString path);

    static SSHAuthMethod authenticationMethod(const SFTPCredential& credential,
                                              const QString& username);

    State state() const { return m_worker->state(); }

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

    QThread m_thread;
    SFTPWorker* m_worker;
};
