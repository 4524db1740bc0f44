#pragma once

#include <QString>
#include <optional>

// The user's SSH agent, as SSH_AUTH_SOCK names it. Only asked whether it holds keys: the signing
// itself is libssh's, and the agent is never forwarded to a server.
namespace SSHAgent {

enum class State {
    notRunning, // no socket named, or nothing answers on it
    empty,      // it answers and holds no keys
    holdsKeys,  // it holds keys, or answered in a way only libssh's own asking can settle
};

// SSH_AUTH_SOCK when it names a socket.
std::optional<QString> socketPath();

// Asks the agent on `socketPath` for the number of its keys. Blocks for at most a few seconds.
State state(const QString& socketPath);

} // namespace SSHAgent
