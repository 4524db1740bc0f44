#pragma once

#include "SFTPCredential.h"

#include <QByteArray>
#include <memory>

struct ssh_key_struct;
struct ssh_session_struct;

// The one authentication method a connection offers: a password, or an ed25519 or RSA key
// loaded from OpenSSH private-key text.
class SSHAuthMethod {
public:
    enum class Kind { password, ed25519, rsa };

    // Throws SFTPServiceError::privateKeyInvalid for anything but an ed25519 or RSA key in the
    // OpenSSH format that the passphrase (if any) decrypts.
    static SSHAuthMethod fromCredential(const SFTPCredential& credential, const QString& username);

    Kind kind() const { return m_kind; }
    const QString& username() const { return m_username; }

    // Runs the method on a connected session whose host key has been accepted. Throws SSHError.
    void authenticate(ssh_session_struct* session) const;

    SSHAuthMethod(SSHAuthMethod&&) noexcept;
    SSHAuthMethod& operator=(SSHAuthMethod&&) noexcept;
    ~SSHAuthMethod();

private:
    SSHAuthMethod(Kind kind, QString username);

    struct KeyDeleter {
        void operator()(ssh_key_struct* key) const;
    };

    Kind m_kind;
    QString m_username;
    QByteArray m_password;
    std::unique_ptr<ssh_key_struct, KeyDeleter> m_key;
};
