#pragma once

#include "SFTPCredential.h"

#include <QByteArray>
#include <memory>

struct ssh_key_struct;
struct ssh_session_struct;

// The one authentication method a connection offers: a password, an ed25519 or RSA key loaded
// from OpenSSH private-key text, or the keys of the user's SSH agent.
class SSHAuthMethod {
public:
    enum class Kind { password, ed25519, rsa, agent };

    // Throws SFTPServiceError::privateKeyInvalid for anything but an ed25519 or RSA key in the
    // OpenSSH format that the passphrase (if any) decrypts.
    static SSHAuthMethod fromCredential(const SFTPCredential& credential, const QString& username);

    Kind kind() const { return m_kind; }
    const QString& username() const { return m_username; }

    // Runs the method on a connected session whose host key has been accepted. Throws SSHError,
    // or for the agent SFTPServiceError when it is not running, holds no keys, or the server
    // accepts none of them.
    void authenticate(ssh_session_struct* session) const;

    SSHAuthMethod(SSHAuthMethod&&) noexcept;
    SSHAuthMethod& operator=(SSHAuthMethod&&) noexcept;
    ~SSHAuthMethod();

private:
    SSHAuthMethod(Kind kind, QString username);
    // The agent's keys in the agent's order; the agent is asked only now, after the host key.
    int authenticateWithAgent(ssh_session_struct* session) const;

    struct KeyDeleter {
        void operator()(ssh_key_struct* key) const;
    };

    Kind m_kind;
    QString m_username;
    QByteArray m_password;
    std::unique_ptr<ssh_key_struct, KeyDeleter> m_key;
};
