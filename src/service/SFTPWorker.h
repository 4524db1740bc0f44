#pragma once

#include "ConnectionState.h"
#include "NameRecord.h"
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
#include <vector>

struct ssh_session_struct;
struct sftp_session_struct;

// Name records of a folder read by one job, as the server sent them, and whether the folder has
// ended. They are turned into entries elsewhere, so that the next request goes out sooner.
struct DirectoryBatch {
    std::vector<NameRecord> records;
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
    using State = ConnectionState;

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
    // The entry itself, not what a link points to.
    SFTPAttributes linkStat(const QString& path);
    RemoteHandle openDirectory(const QString& path);
    DirectoryBatch readDirectory(const RemoteHandle& directory);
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

    // What a failed request about `target` throws: the server's error, or alreadyExists for the
    // "file already exists" status.
    static std::exception_ptr requestFailure(const SSHError& error, const QString& target);

    // Thread-safe. Called before the connection closes: shuts its socket down, so that a request
    // blocked on the server, every request queued ahead of the close and the close itself fail at
    // once instead of waiting on a server that no longer answers.
    void interrupt();
    // Thread-safe. Jobs queued and not yet started: a copy goes on with its next chunk at once
    // only while nothing else waits.
    void jobQueued() { m_waitingJobs.fetch_add(1); }
    void jobStarted() { m_waitingJobs.fetch_sub(1); }
    bool othersWaiting() const { return m_waitingJobs.load() > 0; }
    // Thread-safe. Once stopped, the service takes no new requests.
    void stop() { m_stopped.store(true); }
    bool isStopped() const { return m_stopped.load(); }
    // Thread-safe.
    State state() const { return m_state.load(); }
    // Thread-safe. Counts the connections opened and closed.
    quint64 connectionGeneration() const { return m_connection.load(); }

signals:
    // A request found the connection of `generation` gone (the server died, the network went).
    // Told once per connection, from the worker's thread.
    void connectionLost(quint64 generation);

private:
    sftp_session_struct* channel() const;
    void* resolve(const RemoteHandle& handle) const;
    SSHError requestError() const;
    // The request's error; `target` names the entry an "already exists" status is about.
    [[noreturn]] void throwRequestError(const QString& target = {}) const;
    void closeOpenHandles() noexcept;
    // Whether the session itself is gone, not only one request.
    bool sessionGone() const;
    // A TCP connection to the host, within the connection time-out. Throws.
    int openSocket(const QString& host, int port);

    // A socket of a connection attempt: open to interrupt() while it lives, closed at its end
    // unless released to the session.
    struct SocketGuard {
        SocketGuard(SFTPWorker& worker, int socket);
        ~SocketGuard();
        SocketGuard(const SocketGuard&) = delete;
        SocketGuard& operator=(const SocketGuard&) = delete;
        bool interrupted() const;
        int release();

        SFTPWorker& worker;
        int descriptor;
    };

    ssh_session_struct* m_client = nullptr;
    sftp_session_struct* m_sftp = nullptr;
    std::atomic<quint64> m_connection{0};
    // Whether the loss of this connection has been told already.
    bool m_lossTold = false;
    std::unordered_set<void*> m_openFiles;
    std::unordered_set<void*> m_openDirectories;
    quint64 m_writeChunk = 0;
    // The one chunk of a copy, kept from chunk to chunk.
    std::vector<char> m_chunk;

    std::atomic<State> m_state{State::closed};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_waitingJobs{0};
    mutable std::mutex m_socketLock;
    // The connection's own socket, closed with it.
    int m_socket = -1;
    // Set by interrupt(), cleared by the disconnect that follows it.
    bool m_interrupted = false;
};
