#include "SFTPWorker.h"

#include "NameRecord.h"
#include "RemotePath.h"
#include "SFTPServiceError.h"
#include "SSHAuthMethod.h"
#include "SSHError.h"
#include "trust/KnownHostsStore.h"
#include "trust/TOFUHostKeyValidator.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "LocalFileError.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr long connectTimeoutSeconds = 30;
// Entries per listing job: a large folder is read in several jobs so that other requests get in
// between; while none waits, a job goes on up to the larger size, since between two jobs no
// request is out.
constexpr std::size_t directoryBatchSize = 256;
constexpr std::size_t directoryBatchSizeAlone = 4096;
// Whole-file reads keep this many READs of this size in flight within one job.
constexpr quint32 readAheadLength = 32768;
constexpr int readAheadDepth = 64;
// Every server takes WRITEs of 32,768 bytes; a server that announces its limits may take more, up
// to what it announces. Larger writes than OpenSSH's would only hold the channel longer.
constexpr quint64 portableWriteChunk = 32768;
constexpr quint64 largestWriteChunk = 255 * 1024;
// OPEN and MKDIR always carry a mode here, and some servers apply it exactly: ask for what a
// umask of 022 makes of a new file or folder, never for a world-writable one.
constexpr mode_t newFileMode = 0644;
constexpr mode_t newFolderMode = 0755;
constexpr std::uint8_t extendedRequest = 200;
constexpr std::uint8_t extendedReply = 201;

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

QByteArray wire(const QString& path) {
    return RemotePath::toWire(path);
}

quint64 bigEndian(const uchar* bytes, int count) {
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

void readChannel(ssh_channel channel, uchar* data, int size) {
    for (int done = 0; done < size;) {
        const int count = ssh_channel_read(channel, data + done, uint32_t(size - done), 0);
        if (count <= 0)
            throw SSHError(SSHError::Kind::channelClosed, "no reply to the limits request");
        done += count;
    }
}

// The largest WRITE a server that announces limits@openssh.com takes, asked right after the
// handshake while nothing else is on the channel (libssh 0.10 has no call for it). None when it
// sets no limit or answers with a status.
std::optional<quint64> announcedWriteLength(sftp_session sftp) {
    static const QByteArray name = "limits@openssh.com";
    constexpr quint32 id = 0x7FFFFFFF;
    QByteArray request;
    const auto appendU32 = [&](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            request += char((value >> shift) & 0xFF);
    };
    appendU32(quint32(1 + 4 + 4 + name.size()));
    request += char(extendedRequest);
    appendU32(id);
    appendU32(quint32(name.size()));
    request += name;
    if (ssh_channel_write(sftp->channel, request.constData(), uint32_t(request.size())) !=
        request.size())
        throw SSHError(SSHError::Kind::channelClosed, "the limits request was not sent");

    uchar header[4];
    readChannel(sftp->channel, header, sizeof header);
    const quint64 length = bigEndian(header, 4);
    if (length > 4096)
        throw SSHError(SSHError::Kind::other, "oversized reply to the limits request");
    QByteArray reply(int(length), Qt::Uninitialized);
    readChannel(sftp->channel, reinterpret_cast<uchar*>(reply.data()), reply.size());
    const auto* bytes = reinterpret_cast<const uchar*>(reply.constData());
    // type, id, then the packet, read, write and open-handle limits
    if (reply.size() < 1 + 4 + 4 * 8 || bytes[0] != extendedReply || bigEndian(bytes + 1, 4) != id)
        return std::nullopt;
    const quint64 write = bigEndian(bytes + 1 + 4 + 2 * 8, 8);
    return write > 0 ? std::optional(write) : std::nullopt;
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
        if (!m_lossTold && m_state.load() == State::connected && sessionGone()) {
            m_lossTold = true;
            emit connectionLost(m_connection.load());
        }
    }
}

bool SFTPWorker::sessionGone() const {
    return !m_client || !m_sftp || ssh_get_error_code(m_client) == SSH_FATAL ||
           !ssh_is_connected(m_client) || ssh_channel_is_closed(m_sftp->channel) ||
           ssh_channel_is_eof(m_sftp->channel);
}

void SFTPWorker::connectSession(const QString& host, int port, const QString& username,
                                const SFTPCredential& credential) {
    // Callers disconnect first; an earlier session is closed rather than leaked.
    if (m_client)
        disconnectSession();

    const SSHAuthMethod method = SSHAuthMethod::fromCredential(credential, username);
    const TOFUHostKeyValidator validator(host, port, KnownHostsStore::shared());

    // Our own socket, so that a disconnect or quit can end every step of the attempt at once;
    // declared first, so that it is closed after the session that uses it.
    SocketGuard socket(*this, openSocket(host, port));
    SessionPtr session(ssh_new());
    if (!session)
        throw SSHError(SSHError::Kind::other, "out of memory");
    const QByteArray hostBytes = host.toUtf8();
    const QByteArray userBytes = username.toUtf8();
    const unsigned int portNumber = unsigned(port);
    const long timeout = connectTimeoutSeconds;
    const bool processConfig = false;
    const int verbosity = SSH_LOG_NOLOG;
    const int descriptor = socket.descriptor;
    // The user's ~/.ssh/config must not change what the connection does, nor may the host keys
    // the user's OpenSSH recorded decide which key type the server presents and gets pinned.
    setOption(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    setOption(session.get(), SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    setOption(session.get(), SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    setOption(session.get(), SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    setOption(session.get(), SSH_OPTIONS_HOST, hostBytes.constData());
    setOption(session.get(), SSH_OPTIONS_PORT, &portNumber);
    setOption(session.get(), SSH_OPTIONS_USER, userBytes.constData());
    setOption(session.get(), SSH_OPTIONS_TIMEOUT, &timeout);
    setOption(session.get(), SSH_OPTIONS_FD, &descriptor);

    if (ssh_connect(session.get()) != SSH_OK)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session.get()));

    // Key exchange is done; the host key is decided before any credential leaves.
    validator.validate(presentedHostKey(session.get()));
    method.authenticate(session.get());

    m_client = session.release();
    socket.release();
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
    try {
        m_writeChunk = portableWriteChunk;
        if (sftp_extension_supported(sftp, "limits@openssh.com", "1")) {
            if (const std::optional<quint64> announced = announcedWriteLength(sftp))
                m_writeChunk = std::min(*announced, largestWriteChunk);
        }
    } catch (...) {
        sftp_free(sftp);
        throw;
    }
    m_sftp = sftp;
    ++m_connection;
    m_lossTold = false;
    m_state.store(State::connected);
}

int SFTPWorker::openSocket(const QString& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = ::getaddrinfo(host.toUtf8().constData(),
                                       QByteArray::number(port).constData(), &hints, &found);
    if (resolved != 0)
        throw SSHError(SSHError::Kind::other, ::gai_strerror(resolved));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);

    const QDeadlineTimer deadline{std::chrono::seconds(connectTimeoutSeconds)};
    QByteArray failure = "no address";
    for (const addrinfo* address = found; address; address = address->ai_next) {
        const int descriptor =
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address->ai_protocol);
        if (descriptor < 0) {
            failure = std::strerror(errno);
            continue;
        }
        SocketGuard socket(*this, descriptor);
        if (socket.interrupted())
            break;
        int error = 0;
        if (::connect(descriptor, address->ai_addr, address->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // In slices, so that an interruption that came just before the connect, and so
                // found nothing to shut down yet, is seen all the same.
                pollfd wait{descriptor, POLLOUT, 0};
                int ready = 0;
                while (ready == 0 && !deadline.hasExpired() && !socket.interrupted()) {
                    ready = ::poll(&wait, 1, int(std::min<qint64>(deadline.remainingTime(), 100)));
                    if (ready < 0 && errno == EINTR)
                        ready = 0;
                }
                socklen_t size = sizeof error;
                if (ready == 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
            }
        }
        if (error == 0 && !socket.interrupted()) {
            ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
            // libssh sets this only on sockets it opens itself: without it every small request
            // after a reply waits on Nagle's algorithm.
            const int noDelay = 1;
            ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            return socket.release();
        }
        failure = std::strerror(error ? error : ECONNABORTED);
        if (socket.interrupted() || deadline.hasExpired())
            break;
    }
    throw SSHError(SSHError::Kind::other, failure);
}

SFTPWorker::SocketGuard::SocketGuard(SFTPWorker& worker, int socket)
    : worker(worker)
    , descriptor(socket) {
    const std::lock_guard guard(worker.m_socketLock);
    worker.m_socket = descriptor;
}

SFTPWorker::SocketGuard::~SocketGuard() {
    if (descriptor < 0)
        return;
    {
        const std::lock_guard guard(worker.m_socketLock);
        worker.m_socket = -1;
    }
    ::close(descriptor);
}

bool SFTPWorker::SocketGuard::interrupted() const {
    const std::lock_guard guard(worker.m_socketLock);
    return worker.m_interrupted;
}

int SFTPWorker::SocketGuard::release() {
    return std::exchange(descriptor, -1);
}

void SFTPWorker::disconnectSession() noexcept {
    int socket;
    {
        const std::lock_guard guard(m_socketLock);
        socket = std::exchange(m_socket, -1);
        // The disconnect that an interruption announced is this one.
        m_interrupted = false;
    }
    if (m_sftp) {
        closeOpenHandles();
        sftp_free(m_sftp);
    }
    if (m_client) {
        ssh_disconnect(m_client);
        ssh_free(m_client);
    }
    // libssh leaves a socket it was given open.
    if (socket >= 0)
        ::close(socket);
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
    // would wait for the server. A connection attempt still without a socket ends once it has one.
    const std::lock_guard guard(m_socketLock);
    m_interrupted = true;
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

void SFTPWorker::throwRequestError(const QString& target) const {
    std::rethrow_exception(requestFailure(requestError(), target));
}

std::exception_ptr SFTPWorker::requestFailure(const SSHError& error, const QString& target) {
    // Servers that refuse to replace an entry may say so with this status (SFTP v3 has no code
    // for it, later versions do).
    if (error.kind() == SSHError::Kind::sftpStatus &&
        error.statusCode() == SSH_FX_FILE_ALREADY_EXISTS && !target.isEmpty())
        return std::make_exception_ptr(
            SFTPServiceError::alreadyExists(RemotePath::lastComponent(target)));
    return std::make_exception_ptr(error);
}

SSHError SFTPWorker::requestError() const {
    const QByteArray detail = m_client ? QByteArray(ssh_get_error(m_client)) : QByteArray();
    if (sessionGone())
        return SSHError(SSHError::Kind::channelClosed, detail);
    const int status = sftp_get_error(m_sftp);
    if (status != SSH_FX_OK)
        return SSHError(SSHError::Kind::sftpStatus, detail, status);
    return SSHError(SSHError::Kind::other, detail);
}

SFTPAttributes SFTPWorker::stat(const QString& path) {
    sftp_session sftp = channel();
    const AttributesPtr attributes(sftp_stat(sftp, wire(path).constData()));
    if (!attributes)
        throwRequestError(path);
    return attributesOf(*attributes);
}

SFTPAttributes SFTPWorker::linkStat(const QString& path) {
    sftp_session sftp = channel();
    const AttributesPtr attributes(sftp_lstat(sftp, wire(path).constData()));
    if (!attributes)
        throwRequestError(path);
    return attributesOf(*attributes);
}

RemoteHandle SFTPWorker::openDirectory(const QString& path) {
    sftp_session sftp = channel();
    sftp_dir directory = sftp_opendir(sftp, wire(path).constData());
    if (!directory)
        throwRequestError(path);
    m_openDirectories.insert(directory);
    return RemoteHandle{RemoteHandle::Kind::directory, m_connection, directory};
}

DirectoryBatch SFTPWorker::readDirectory(const RemoteHandle& handle) {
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
        batch.records.push_back(nameRecordOf(*attributes));
        // Stop between replies, once the batch is large enough.
        const std::size_t size = batch.records.size();
        if (!directory->buffer && size >= directoryBatchSize &&
            (othersWaiting() || size >= directoryBatchSizeAlone))
            return batch;
    }
}

RemoteHandle SFTPWorker::open(const QString& path, OpenMode mode) {
    sftp_session sftp = channel();
    const int flags = mode == OpenMode::read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    sftp_file file = sftp_open(sftp, wire(path).constData(), flags, newFileMode);
    if (!file)
        throwRequestError(path);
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
    channel();
    return int(m_writeChunk);
}

void SFTPWorker::makeDirectory(const QString& path) {
    if (sftp_mkdir(channel(), wire(path).constData(), newFolderMode) < 0)
        throwRequestError(path);
}

void SFTPWorker::rename(const QString& oldPath, const QString& newPath) {
    if (sftp_rename(channel(), wire(oldPath).constData(), wire(newPath).constData()) < 0)
        throwRequestError(newPath);
}

void SFTPWorker::removeFile(const QString& path) {
    if (sftp_unlink(channel(), wire(path).constData()) < 0)
        throwRequestError(path);
}

void SFTPWorker::removeDirectory(const QString& path) {
    if (sftp_rmdir(channel(), wire(path).constData()) < 0)
        throwRequestError(path);
}

void SFTPWorker::setPermissions(const QString& path, quint32 mode) {
    sftp_session sftp = channel();
    sftp_attributes_struct attributes{};
    attributes.flags = SSH_FILEXFER_ATTR_PERMISSIONS;
    attributes.permissions = mode;
    if (sftp_setstat(sftp, wire(path).constData(), &attributes) < 0)
        throwRequestError(path);
}

qint64 SFTPWorker::downloadChunk(const RemoteHandle& handle, quint64 offset, quint32 length,
                                 int localFile, const QString& localPath) {
    auto* file = static_cast<sftp_file>(resolve(handle));
    m_chunk.resize(length);
    file->eof = 0;
    if (sftp_seek64(file, offset) < 0)
        throwRequestError();
    const ssize_t count = sftp_read(file, m_chunk.data(), length);
    if (count < 0)
        throwRequestError();
    const char* data = m_chunk.data();
    qint64 left = count;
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
    return count;
}

qint64 SFTPWorker::uploadChunk(const RemoteHandle& handle, quint64 offset, quint32 length,
                               int localFile, const QString& localPath) {
    auto* file = static_cast<sftp_file>(resolve(handle));
    m_chunk.resize(length);
    qint64 filled = 0;
    while (filled < length) {
        const ssize_t count =
            ::read(localFile, m_chunk.data() + filled, std::size_t(length - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw LocalFileError(LocalFileError::Action::read, localPath, errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    if (filled == 0)
        return 0;
    if (sftp_seek64(file, offset) < 0)
        throwRequestError();
    if (sftp_write(file, m_chunk.data(), std::size_t(filled)) != filled)
        throwRequestError();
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
