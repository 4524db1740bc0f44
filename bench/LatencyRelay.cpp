/*
 * Delays TCP traffic on loopback: the relay listens on a free port, and its accept thread connects
 * each client to the target port and wraps the pair in a Pipe holding two Directions. Each
 * Direction has a reader thread that stamps every chunk with its arrival time plus the delay and
 * queues it, and a writer thread that sleeps until each chunk is due before sending it. End of
 * stream travels through the queue as an empty chunk. Teardown runs in order: the listener is shut
 * down to end the accept loop, then each Pipe shuts its sockets so blocked reads return and all
 * threads can be joined.
 */
#include "LatencyRelay.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor, or -1 when the connection fails.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Turns off Nagle's algorithm, so small packets are not held back on top of the relay's own delay.
void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One direction: a reader stamps each chunk as it arrives, a writer sends it once its time comes.
class Direction {
public:
    Direction(int from, int to, std::chrono::milliseconds delay)
        : m_from(from)
        , m_to(to)
        , m_delay(delay) {
        m_reader = std::thread([this] { read(); });
        m_writer = std::thread([this] { write(); });
    }
    ~Direction() {
        m_reader.join();
        m_writer.join();
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes; // empty: the end of the stream
    };

    void read() {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t count = ::read(m_from, buffer.data(), buffer.size());
            // The due time is fixed on arrival and grows with queue order, so the writer's sleeps
            // add no delay beyond `m_delay` and never reorder chunks.
            Chunk chunk{Clock::now() + m_delay, {}};
            if (count > 0)
                chunk.bytes.assign(buffer.begin(), buffer.begin() + count);
            {
                std::lock_guard guard(m_lock);
                m_queue.push_back(std::move(chunk));
            }
            m_ready.notify_one();
            // A read of zero (end of stream) or an error queues an empty chunk first, so the
            // writer learns of the end before the reader exits.
            if (count <= 0)
                return;
        }
    }

    void write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock guard(m_lock);
                m_ready.wait(guard, [this] { return !m_queue.empty(); });
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                ::shutdown(m_to, SHUT_WR);
                return;
            }
            const char* data = chunk.bytes.data();
            size_t left = chunk.bytes.size();
            while (left > 0) {
                const ssize_t written = ::write(m_to, data, left);
                if (written <= 0) {
                    ::shutdown(m_from, SHUT_RD);
                    return;
                }
                data += written;
                left -= size_t(written);
            }
        }
    }

    int m_from;
    int m_to;
    std::chrono::milliseconds m_delay;
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<Chunk> m_queue;
    std::thread m_reader;
    std::thread m_writer;
};

} // namespace

struct LatencyRelay::Pipe {
    int client;
    int server;
    std::unique_ptr<Direction> up;
    std::unique_ptr<Direction> down;

    // Shutdowns come before the joins to wake readers blocked in read(); the descriptors are
    // closed only after every thread has finished with them.
    ~Pipe() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        up.reset();
        down.reset();
        ::close(client);
        ::close(server);
    }
};

LatencyRelay::LatencyRelay(int targetPort, std::chrono::milliseconds delay)
    : m_targetPort(targetPort)
    , m_delay(delay) {
    // The zeroed address has port 0, so bind picks a free port, and getsockname reads it back.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("relay cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LatencyRelay::~LatencyRelay() {
    // Shutting the listener makes a blocked accept4 fail, which ends the loop even before it sees
    // `m_stopping`.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listener);
    std::lock_guard guard(m_lock);
    m_pipes.clear();
}

void LatencyRelay::acceptLoop() {
    while (!m_stopping) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = connectTo(m_targetPort);
        if (server < 0) {
            ::close(client);
            // An unreachable target drops just that client; the relay keeps accepting.
            continue;
        }
        noDelay(client);
        noDelay(server);
        auto pipe = std::make_unique<Pipe>();
        pipe->client = client;
        pipe->server = server;
        pipe->up = std::make_unique<Direction>(client, server, m_delay);
        pipe->down = std::make_unique<Direction>(server, client, m_delay);
        // Pipes are kept until the relay is destroyed, even after their connections end.
        std::lock_guard guard(m_lock);
        m_pipes.push_back(std::move(pipe));
    }
}
