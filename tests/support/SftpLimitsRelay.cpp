// Runs an SFTP server as a child and relays its packets unchanged, except that the reply to
// "limits@openssh.com" announces the given maximum write length. The test server puts it in front
// of OpenSSH's sftp-server to play a server with other limits.
//
//   vorrel-sftp-limits-relay MAX_WRITE_LENGTH SERVER [ARGUMENTS...]

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t extendedRequest = 200;
constexpr std::uint8_t extendedReply = 201;
constexpr std::uint32_t noRequest = 0xFFFFFFFF;

std::atomic<std::uint32_t> limitsRequestId{noRequest};

bool readExactly(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::read(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        size -= std::size_t(count);
    }
    return true;
}

bool writeExactly(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        size -= std::size_t(count);
    }
    return true;
}

std::uint32_t readU32(const std::uint8_t* data) {
    return std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 |
           std::uint32_t(data[2]) << 8 | std::uint32_t(data[3]);
}

void writeU64(std::uint8_t* data, std::uint64_t value) {
    for (int i = 7; i >= 0; --i) {
        data[i] = std::uint8_t(value & 0xFF);
        value >>= 8;
    }
}

// Packets from `from` to `to` until either side ends; `inspect` may change each one.
template <typename Inspect> void relay(int from, int to, Inspect inspect) {
    std::vector<std::uint8_t> packet;
    for (;;) {
        std::uint8_t header[4];
        if (!readExactly(from, header, sizeof header))
            break;
        packet.resize(readU32(header));
        if (!readExactly(from, packet.data(), packet.size()))
            break;
        inspect(packet);
        if (!writeExactly(to, header, sizeof header) ||
            !writeExactly(to, packet.data(), packet.size()))
            break;
    }
    ::close(to);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::uint64_t writeLength = std::strtoull(argv[1], nullptr, 10);
    ::signal(SIGPIPE, SIG_IGN);

    int toServer[2];
    int fromServer[2];
    if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::dup2(toServer[0], STDIN_FILENO);
        ::dup2(fromServer[1], STDOUT_FILENO);
        for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]})
            ::close(fd);
        ::execv(argv[2], argv + 2);
        _exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);

    const int serverInput = toServer[1];
    std::thread requests([serverInput] {
        relay(STDIN_FILENO, serverInput, [](std::vector<std::uint8_t>& packet) {
            static const std::string name = "limits@openssh.com";
            // type, id, name length, name
            if (packet.size() == 9 + name.size() && packet[0] == extendedRequest &&
                std::memcmp(packet.data() + 9, name.data(), name.size()) == 0)
                limitsRequestId = readU32(packet.data() + 1);
        });
    });
    relay(fromServer[0], STDOUT_FILENO, [writeLength](std::vector<std::uint8_t>& packet) {
        // type, id, then packet, read, write and open-handle limits as uint64
        if (packet.size() >= 5 + 32 && packet[0] == extendedReply &&
            readU32(packet.data() + 1) == limitsRequestId)
            writeU64(packet.data() + 5 + 16, writeLength);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    // The other direction may still wait for the client: end without unwinding it.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}
