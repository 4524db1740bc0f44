#include "SFTPWorker.h"

#include "NameRecord.h"
#include "SFTPServiceError.h"
#include "SSHAuthMethod.h"
#include "SSHError.h"
#include "trust/KnownHostsStore.h"
#include "trust/TOFUHostKeyValidator.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "LocalFileError.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr long connectTimeoutSeconds = 30;
// Entries per listing job: a large folder is read in several jobs so that other requests get in
// between.
constexpr int directoryBatchSize = 256;
// Whole-file reads keep this many READs of this size in flight within one job.
constexpr quint32 readAheadLength = 32768;
constexpr int readAheadDepth = 64;
// Every server takes WRITEs of 32,768 bytes; OpenSSH (which announces its limits extension) takes
// messages up to 256 KiB.
constexpr int portableWriteChunk = 32768;
constexpr int openSSHWriteChunk = 255 * 1024;
// Server-side defaults for a new file or folder, the modes an empty attribute block stands for.
constexpr mode_t newFileMode = 0666;
constexpr mode_t newFolderMode = 0777;

struct SessionDeleter {
    void operator()(ssh_session session) const {
        ssh_disconnect(session);
        ssh_free(session);
    }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;

void setOption(ssh_session session, ssh_options_e option, const void* value) {
    if (ssh_options_set(session, option, value) != SSH_OK)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session));
}

HostKey presentedHostKey(ssh_session session) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK || !key)
        throw SSHError(SSHError::Kind::other, "no host key");
    char* base64 = nullptr;
    const int rc = ssh_pki_export_pubkey_base64(key, &base64);
    HostKey hostKey;
    hostKey.typeName = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    ssh_key_free(key);
    if (rc != SSH_OK || !base64)
        throw SSHError(SSHError::Kind::other, "host key cannot be encoded");
    hostKey.wireBlob = QByteArray::fromBase64(QByteArray(base64));
    ssh_string_free_char(base64);
    return hostKey;
}

SFTPAttributes attributesOf(const sftp_attributes_struct& raw) {
    SFTPAttributes attributes;
    if (raw.flags & SSH_FILEXFER_ATTR_SIZE)
        attributes.size = raw.size;
    if (raw.flags & SSH_FILEXFER_ATTR_UIDGID) {
        attributes.uid = raw.uid;
        attributes.gid = raw.gid;
    }
    if (raw.flags & SSH_FILEXFER_ATTR_PERMISSIONS)
        attributes.permissions = raw.permissions;
    if (raw.flags & SSH_FILEXFER_ATTR_ACMODTIME) {
        attributes.accessTime = raw.atime;
        attributes.modifiedTime = raw.mtime;
    }
    return attributes;
}

NameRecord nameRecordOf(const sftp_attributes_struct& raw) {
    const SFTPAttributes attributes = attributesOf(raw);
    return NameRecord{QByteArray(raw.name ? raw.name : ""),
                      QByteArray(raw.longname ? raw.longname : ""), attributes.size,
                      attributes.permissions, attributes.modifiedTime};
}

struct AttributesDeleter {
    void operator()(sftp_attributes attributes) const { sftp_attributes_free(attributes); }
};
using AttributesPtr = std::unique_ptr<sftp_attributes_struct, AttributesDeleter>;

} // namespace

SFTPWorker::~SFTPWorker() {
    disconnectSession();
}

void SFTPWorker::run(const std::function<void()>& job, std::exception_ptr& error) {
    try {
        job();
    } catch (...) {
        error = std::current_exception();
    }
}

void SFTPWorker::connectSession(const QString& host, int port, const QString& username,
                                const SFTPCredential& credential) {
    // Callers disconnect first; an earlier session is closed rather than leaked.
    if (m_client)
        disconnectSession();

    const SSHAuthMethod method = SSHAuthMethod::fromCredential(credential, username);
    const TOFUHostKeyValidator validator(host, port, KnownHostsStore::shared());

    SessionPtr session(ssh_new());
    if (!session)
        throw SSHError(SSHError::Kind::other, "out of memory");
    const QByteArray hostBytes = host.toUtf8();
    const QByteArray userBytes = username.toUtf8();
    const unsigned int portNumber = unsigned(port);
    const long timeout = connectTimeoutSeconds;
    const int noDelay = 1;
    const bool processConfig = false;
    const int verbosity = SSH_LOG_NOLOG;
    // The user's ~/.ssh/config must not change what the connection does.
    setOption(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    setOption(session.get(), SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    setOption(session.get(), SSH_OPTIONS_HOST, hostBytes.constData());
    setOption(session.get(), SSH_OPTIONS_PORT, &portNumber);
    setOption(session.get(), SSH_OPTIONS_USER, userBytes.constData());
    setOption(session.get(), SSH_OPTIONS_TIMEOUT, &timeout);
    // Without it a one-request-at-a-time transfer waits on Nagle's algorithm at every chunk.
    setOption(session.get(), SSH_OPTIONS_NODELAY, &noDelay);

    if (ssh_connect(session.get()) != SSH_OK)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session.get()));

    // Key exchange is done; the host key is decided before any credential leaves.
    validator.validate(presentedHostKey(session.get()));
    method.authenticate(session.get());

    m_client = session.release();
    {
        const std::lock_guard guard(m_socketLock);
        m_socket = ssh_get_fd(m_client);
    }
    m_state.store(State::halfOpen);

    sftp_session sftp = sftp_new(m_client);
    if (!sftp) {
        const bool fatal = ssh_get_error_code(m_client) == SSH_FATAL;
        throw SSHError(fatal ? SSHError::Kind::channelClosed : SSHError::Kind::channelFailure,
                       ssh_get_error(m_client));
    }
    if (sftp_init(sftp) != SSH_OK) {
        const bool fatal = ssh_get_error_code(m_client) == SSH_FATAL;
        SSHError error(fatal ? SSHError::Kind::channelClosed : SSHError::Kind::channelFailure,
                       ssh_get_error(m_client));
        sftp_free(sftp);
        throw error;
    }
    m_sftp = sftp;
    ++m_connection;
    m_state.store(State::connected);
}

void SFTPWorker::disconnectSession() noexcept {
    {
        const std::lock_guard guard(m_socketLock);
        m_socket = -1;
    }
    if (m_sftp) {
        closeOpenHandles();
        sftp_free(m_sftp);
    }
    if (m_client) {
        ssh_disconnect(m_client);
        ssh_free(m_client);
    }
    m_sftp = nullptr;
    m_client = nullptr;
    ++m_connection;
    m_state.store(State::closed);
}

void SFTPWorker::closeOpenHandles() noexcept {
    for (void* file : m_openFiles)
        sftp_close(static_cast<sftp_file>(file));
    for (void* directory : m_openDirectories)
        sftp_closedir(static_cast<sftp_dir>(directory));
    m_openFiles.clear();
    m_openDirectories.clear();
}

void SFTPWorker::interrupt() {
    // Also when no request is in flight: one may be queued, or a handle left open whose close
    // would wait for the server.
    const std::lock_guard guard(m_socketLock);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

sftp_session SFTPWorker::channel() const {
    if (!m_sftp)
        throw SFTPServiceError::notConnected();
    // Status codes are kept from the last reply; start every request from a clean slate.
    m_sftp->errnum = SSH_FX_OK;
    return m_sftp;
}

void* SFTPWorker::resolve(const RemoteHandle& handle) const {
    channel();
    const auto& open = handle.kind == RemoteHandle::Kind::file ? m_openFiles : m_openDirectories;
    if (handle.connection != m_connection || !open.count(handle.pointer))
        throw SSHError(SSHError::Kind::channelClosed, "handle of a closed connection");
    return handle.pointer;
}

void SFTPWorker::throwRequestError() const {
    throw requestError();
}

SSHError SFTPWorker::requestError() const {
    const QByteArray detail = m_client ? QByteArray(ssh_get_error(m_client)) : QByteArray();
    const bool gone = !m_client || ssh_get_error_code(m_client) == SSH_FATAL ||
                      !ssh_is_connected(m_client) || ssh_channel_is_closed(m_sftp->channel) ||
                      ssh_channel_is_eof(m_sftp->channel);
    if (gone)
        return SSHError(SSHError::Kind::channelClosed, detail);
    const int status = sftp_get_error(m_sftp);
    if (status != SSH_FX_OK)
        return SSHError(SSHError::Kind::sftpStatus, detail, status);
    return SSHError(SSHError::Kind::other, detail);
}

SFTPAttributes SFTPWorker::stat(const QString& path) {
    sftp_session sftp = channel();
    const AttributesPtr attributes(sftp_stat(sftp, path.toUtf8().constData()));
    if (!attributes)
        throwRequestError();
    return attributesOf(*attributes);
}

RemoteHandle SFTPWorker::openDirectory(const QString& path) {
    sftp_session sftp = channel();
    sftp_dir directory = sftp_opendir(sftp, path.toUtf8().constData());
    if (!directory)
        throwRequestError();
    m_openDirectories.insert(directory);
    return RemoteHandle{RemoteHandle::Kind::directory, m_connection, directory};
}

DirectoryBatch SFTPWorker::readDirectory(const RemoteHandle& handle, const QString& folderPath) {
    auto* directory = static_cast<sftp_dir>(resolve(handle));
    DirectoryBatch batch;
    for (;;) {
        channel();
        const AttributesPtr attributes(sftp_readdir(m_sftp, directory));
        if (!attributes) {
            if (sftp_dir_eof(directory)) {
                batch.atEnd = true;
                return batch;
            }
            throwRequestError();
        }
        if (auto entry = nameRecordOf(*attributes).toRemoteFile(folderPath))
            batch.entries.push_back(std::move(*entry));
        // Stop between replies, once the batch is large enough.
        if (!directory->buffer && batch.entries.size() >= directoryBatchSize)
            return batch;
    }
}

RemoteHandle SFTPWorker::open(const QString& path, OpenMode mode) {
    sftp_session sftp = channel();
    const int flags = mode == OpenMode::read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    sftp_file file = sftp_open(sftp, path.toUtf8().constData(), flags, newFileMode);
    if (!file)
        throwRequestError();
    m_openFiles.insert(file);
    return RemoteHandle{RemoteHandle::Kind::file, m_connection, file};
}

QByteArray SFTPWorker::read(const RemoteHandle& handle, quint64 offset, quint32 length) {
    auto* file = static_cast<sftp_file>(resolve(handle));
    QByteArray bytes(int(length), Qt::Uninitialized);
    file->eof = 0;
    if (sftp_seek64(file, offset) < 0)
        throwRequestError();
    const ssize_t count = sftp_read(file, bytes.data(), length);
    if (count < 0)
        throwRequestError();
    bytes.truncate(int(count));
    return bytes;
}

ReadBatch SFTPWorker::readAhead(const RemoteHandle& handle, quint64 offset) {
    auto* file = static_cast<sftp_file>(resolve(handle));
    if (sftp_seek64(file, offset) < 0)
        throwRequestError();
    std::optional<SSHError> failure;
    std::vector<int> requests;
    for (int i = 0; i < readAheadDepth; ++i) {
        const int id = sftp_async_read_begin(file, readAheadLength);
        if (id < 0) {
            failure = requestError();
            break;
        }
        requests.push_back(id);
    }

    // Every reply is collected, in order, even after the end of the file or a short read, so that
    // none is left behind on the channel.
    ReadBatch batch;
    bool complete = false;
    QByteArray chunk(int(readAheadLength), Qt::Uninitialized);
    for (int id : requests) {
        file->eof = 0;
        const int count = sftp_async_read(file, chunk.data(), readAheadLength, uint32_t(id));
        if (count < 0) {
            if (!failure)
                failure = requestError();
            if (failure->kind() == SSHError::Kind::channelClosed)
                break;
            continue;
        }
        if (complete || failure)
            continue;
        if (count == 0) {
            batch.atEnd = complete = true;
            continue;
        }
        batch.bytes.append(chunk.constData(), count);
        // A short reply that is not the end: later replies no longer line up with the offset.
        if (quint32(count) < readAheadLength)
            complete = true;
    }
    if (failure)
        throw *failure;
    return batch;
}

void SFTPWorker::write(const RemoteHandle& handle, quint64 offset, const QByteArray& bytes) {
    auto* file = static_cast<sftp_file>(resolve(handle));
    if (sftp_seek64(file, offset) < 0)
        throwRequestError();
    const ssize_t written = sftp_write(file, bytes.constData(), std::size_t(bytes.size()));
    if (written != bytes.size())
        throwRequestError();
}

int SFTPWorker::writeChunkSize() const {
    return sftp_extension_supported(channel(), "limits@openssh.com", "1") ? openSSHWriteChunk
                                                                          : portableWriteChunk;
}

void SFTPWorker::makeDirectory(const QString& path) {
    if (sftp_mkdir(channel(), path.toUtf8().constData(), newFolderMode) < 0)
        throwRequestError();
}

void SFTPWorker::rename(const QString& oldPath, const QString& newPath) {
    if (sftp_rename(channel(), oldPath.toUtf8().constData(), newPath.toUtf8().constData()) < 0)
        throwRequestError();
}

void SFTPWorker::removeFile(const QString& path) {
    if (sftp_unlink(channel(), path.toUtf8().constData()) < 0)
        throwRequestError();
}

void SFTPWorker::removeDirectory(const QString& path) {
    if (sftp_rmdir(channel(), path.toUtf8().constData()) < 0)
        throwRequestError();
}

void SFTPWorker::setPermissions(const QString& path, quint32 mode) {
    sftp_session sftp = channel();
    sftp_attributes_struct attributes{};
    attributes.flags = SSH_FILEXFER_ATTR_PERMISSIONS;
    attributes.permissions = mode;
    if (sftp_setstat(sftp, path.toUtf8().constData(), &attributes) < 0)
        throwRequestError();
}

qint64 SFTPWorker::downloadChunk(const RemoteHandle& handle, quint64 offset, quint32 length,
                                 int localFile, const QString& localPath) {
    const QByteArray bytes = read(handle, offset, length);
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(localFile, data, std::size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw LocalFileError(LocalFileError::Action::write, localPath, errno);
        }
        data += written;
        left -= written;
    }
    return bytes.size();
}

qint64 SFTPWorker::uploadChunk(const RemoteHandle& handle, quint64 offset, quint32 length,
                               int localFile, const QString& localPath) {
    resolve(handle);
    QByteArray bytes(int(length), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < length) {
        const ssize_t count =
            ::read(localFile, bytes.data() + filled, std::size_t(length - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw LocalFileError(LocalFileError::Action::read, localPath, errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(int(filled));
    if (filled > 0)
        write(handle, offset, bytes);
    return filled;
}

void SFTPWorker::close(const RemoteHandle& handle) {
    void* pointer = resolve(handle);
    int rc;
    if (handle.kind == RemoteHandle::Kind::file) {
        m_openFiles.erase(pointer);
        rc = sftp_close(static_cast<sftp_file>(pointer));
    } else {
        m_openDirectories.erase(pointer);
        rc = sftp_closedir(static_cast<sftp_dir>(pointer));
    }
    if (rc != SSH_NO_ERROR)
        throwRequestError();
}
