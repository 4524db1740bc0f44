#include "SSHAgent.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The agent protocol's messages (draft-miller-ssh-agent).
constexpr char requestIdentities = 11;
constexpr char identitiesAnswer = 12;

// An agent that takes the connection but never answers must not hold the connection up forever.
constexpr int answerSeconds = 10;
// The agent protocol's own limit on a message.
constexpr quint32 largestMessage = 256 * 1024;

class Socket {
public:
    Socket()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool receiveAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t received = ::recv(fd, data, size, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        data += received;
        size -= std::size_t(received);
    }
    return true;
}

} // namespace

namespace SSHAgent {

std::optional<QString> socketPath() {
    const QByteArray path = qgetenv("SSH_AUTH_SOCK");
    struct stat status {};
    if (path.isEmpty() || ::stat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return QFile::decodeName(path);
}

State state(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return State::notRunning;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));

    const Socket socket;
    if (socket.fd() < 0)
        return State::notRunning;
    const timeval limit{answerSeconds, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return State::notRunning;

    // A message is its length, then its type and body; an identities answer's body starts with
    // the key count. The whole answer is read, so that the agent sees the connection close
    // rather than reset.
    const char request[5] = {0, 0, 0, 1, requestIdentities};
    char header[5];
    if (!sendAll(socket.fd(), request, sizeof request) ||
        !receiveAll(socket.fd(), header, sizeof header))
        return State::notRunning;
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length < 1 || length > largestMessage)
        return State::holdsKeys;
    QByteArray body(int(length - 1), Qt::Uninitialized);
    if (!receiveAll(socket.fd(), body.data(), std::size_t(body.size())))
        return State::notRunning;
    if (header[4] != identitiesAnswer || body.size() < 4)
        return State::holdsKeys;
    return qFromBigEndian<quint32>(body.constData()) == 0 ? State::empty : State::holdsKeys;
}

} // namespace SSHAgent
