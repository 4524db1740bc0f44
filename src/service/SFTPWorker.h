#pragma once

#include "RemoteFile.h"
#include "RemoteHandle.h"
#include "SFTPAttributes.h"
#include "SFTPCredential.h"
#include "SSHError.h"

#include <QObject>
#include <QVector>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <unordered_set>

struct ssh_session_struct;
struct sftp_session_struct;

// Entries of a folder read by one job, and whether the folder has ended.
struct DirectoryBatch {
    QVector<RemoteFile> entries;
    bool atEnd = false;
};

// Bytes of a file read by one job, and whether the file has ended.
struct ReadBatch {
    QByteArray bytes;
    bool atEnd = false;
};

// Owns the SSH connection and the SFTP channel. Lives on the service's thread: everything but
// interrupt() and state() runs there, one job at a time, and throws on failure.
class SFTPWorker : public QObject {
    Q_OBJECT

public:
    enum class State { closed, connected, halfOpen };

    ~SFTPWorker() override;

    // Runs one job, keeping its exception.
    void run(const std::function<void()>& job, std::exception_ptr& error);

    void connectSession(const QString& host, int port, const QString& username,
                        const SFTPCredential& credential);
    void disconnectSession() noexcept;

    enum class OpenMode { read, writeCreateTruncate };

    // Throws notConnected when no channel is open.
    void requireChannel() const { channel(); }
    SFTPAttributes stat(const QString& path);
    RemoteHandle openDirectory(const QString& path);
    DirectoryBatch readDirectory(const RemoteHandle& directory, const QString& folderPath);
    RemoteHandle open(const QString& path, OpenMode mode);
    void close(const RemoteHandle& handle);
    // One READ at `offset`; empty at the end of the file.
    QByteArray read(const RemoteHandle& file, quint64 offset, quint32 length);
    // Several READs in flight from `offset`, collected in order.
    ReadBatch readAhead(const RemoteHandle& file, quint64 offset);
    // One WRITE at `offset`.
    void write(const RemoteHandle& file, quint64 offset, const QByteArray& bytes);
    // The largest WRITE the server is known to take.
    int writeChunkSize() const;
    void makeDirectory(const QString& path);
    void rename(const QString& oldPath, const QString& newPath);
    void removeFile(const QString& path);
    void removeDirectory(const QString& path);
    void setPermissions(const QString& path, quint32 mode);

    // Copy steps: one remote READ appended to a local file, or up to `length` bytes of a local
    // file sent as one remote WRITE. Both return the byte count; 0 at the end of the file.
    qint64 downloadChunk(const RemoteHandle& file, quint64 offset, quint32 length, int localFile,
                         const QString& localPath);
    qint64 uploadChunk(const RemoteHandle& file, quint64 offset, quint32 length, int localFile,
                       const QString& localPath);

    // Thread-safe. Called before the connection closes: shuts its socket down, so that a request
    // blocked on the server, every request queued ahead of the close and the close itself fail at
    // once instead of waiting on a server that no longer answers.
    void interrupt();
    // Thread-safe. Once stopped, the service takes no new requests.
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }
    // Thread-safe.
    State state() const { return m_state.load(); }

private:
    sftp_session_struct* channel() const;
    void* resolve(const RemoteHandle& handle) const;
    SSHError requestError() const;
    [[noreturn]] void throwRequestError() const;
    void closeOpenHandles() noexcept;

    ssh_session_struct* m_client = nullptr;
    sftp_session_struct* m_sftp = nullptr;
    quint64 m_connection = 0;
    std::unordered_set<void*> m_openFiles;
    std::unordered_set<void*> m_openDirectories;

    std::atomic<State> m_state{State::closed};
    std::atomic<bool> m_stopped{false};
    std::mutex m_socketLock;
    int m_socket = -1;
};
