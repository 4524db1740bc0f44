#include "SSHAuthMethod.h"

#include "SFTPServiceError.h"
#include "SSHAgent.h"
#include "SSHError.h"

#include <QFile>
#include <libssh/libssh.h>

#include <cstring>

void SSHAuthMethod::KeyDeleter::operator()(ssh_key_struct* key) const {
    ssh_key_free(key);
}

SSHAuthMethod::SSHAuthMethod(Kind kind, QString username)
    : m_kind(kind)
    , m_username(std::move(username)) {}

SSHAuthMethod::SSHAuthMethod(SSHAuthMethod&&) noexcept = default;
SSHAuthMethod& SSHAuthMethod::operator=(SSHAuthMethod&&) noexcept = default;

SSHAuthMethod::~SSHAuthMethod() {
    // Leave no copy of the password behind in freed memory.
    if (!m_password.isEmpty())
        std::memset(m_password.data(), 0, std::size_t(m_password.size()));
}

namespace {

// libssh reads PEM encodings too; only the OpenSSH container is accepted.
bool isOpenSSHKeyText(const QByteArray& text) {
    return text.contains("-----BEGIN OPENSSH PRIVATE KEY-----");
}

} // namespace

SSHAuthMethod SSHAuthMethod::fromCredential(const SFTPCredential& credential,
                                            const QString& username) {
    if (credential.kind() == SFTPCredential::Kind::password) {
        SSHAuthMethod method(Kind::password, username);
        method.m_password = credential.passwordText().toUtf8();
        return method;
    }
    if (credential.kind() == SFTPCredential::Kind::agent)
        return SSHAuthMethod(Kind::agent, username);

    QByteArray pem = credential.pem().toUtf8();
    QByteArray passphrase;
    if (credential.passphrase() && !credential.passphrase()->isEmpty())
        passphrase = credential.passphrase()->toUtf8();
    const auto wipe = [&] {
        std::memset(pem.data(), 0, std::size_t(pem.size()));
        std::memset(passphrase.data(), 0, std::size_t(passphrase.size()));
    };
    if (!isOpenSSHKeyText(pem)) {
        wipe();
        throw SFTPServiceError::privateKeyInvalid();
    }

    // An empty string rather than no passphrase: without one libssh's PEM path may prompt on
    // the terminal.
    ssh_key key = nullptr;
    const int rc = ssh_pki_import_privkey_base64(pem.constData(), passphrase.constData(), nullptr,
                                                 nullptr, &key);
    wipe();
    std::unique_ptr<ssh_key_struct, KeyDeleter> owned(key);
    if (rc != SSH_OK || !key)
        throw SFTPServiceError::privateKeyInvalid();

    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519: {
        SSHAuthMethod method(Kind::ed25519, username);
        method.m_key = std::move(owned);
        return method;
    }
    case SSH_KEYTYPE_RSA: {
        SSHAuthMethod method(Kind::rsa, username);
        method.m_key = std::move(owned);
        return method;
    }
    default:
        throw SFTPServiceError::privateKeyInvalid();
    }
}

void SSHAuthMethod::authenticate(ssh_session_struct* session) const {
    const QByteArray user = m_username.toUtf8();
    if (ssh_options_set(session, SSH_OPTIONS_USER, user.constData()) != SSH_OK)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session));

    // "none" first: its answer lists the methods the server allows, which is the only way to
    // tell a disallowed method from a rejected secret.
    int rc = ssh_userauth_none(session, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_ERROR)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session));

    const int allowed = ssh_userauth_list(session, nullptr);
    const int wanted =
        m_kind == Kind::password ? SSH_AUTH_METHOD_PASSWORD : SSH_AUTH_METHOD_PUBLICKEY;
    if (!(allowed & wanted))
        throw SSHError(SSHError::Kind::credentialsRefused, "authentication method not allowed");

    switch (m_kind) {
    case Kind::password:
        rc = ssh_userauth_password(session, nullptr, m_password.constData());
        break;
    case Kind::ed25519:
    case Kind::rsa:
        rc = ssh_userauth_publickey(session, nullptr, m_key.get());
        break;
    case Kind::agent:
        rc = authenticateWithAgent(session);
        break;
    }
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return;
    case SSH_AUTH_DENIED:
        throw SSHError(SSHError::Kind::authenticationFailed, "authentication denied");
    case SSH_AUTH_PARTIAL:
        throw SSHError(SSHError::Kind::credentialsRefused, "further authentication required");
    default:
        throw SSHError(SSHError::Kind::other, ssh_get_error(session));
    }
}

int SSHAuthMethod::authenticateWithAgent(ssh_session_struct* session) const {
    // libssh answers "denied" alike for no agent, an empty one and keys the server refuses; the
    // agent itself tells the first two apart.
    const std::optional<QString> socket = SSHAgent::socketPath();
    if (!socket)
        throw SFTPServiceError::agentNotRunning();
    switch (SSHAgent::state(*socket)) {
    case SSHAgent::State::notRunning:
        throw SFTPServiceError::agentNotRunning();
    case SSHAgent::State::empty:
        throw SFTPServiceError::agentHoldsNoKeys();
    case SSHAgent::State::holdsKeys:
        break;
    }
    // The agent that was asked is the one libssh signs with.
    const QByteArray path = QFile::encodeName(*socket);
    if (ssh_options_set(session, SSH_OPTIONS_IDENTITY_AGENT, path.constData()) != SSH_OK)
        throw SSHError(SSHError::Kind::other, ssh_get_error(session));
    const int rc = ssh_userauth_agent(session, nullptr);
    if (rc == SSH_AUTH_DENIED)
        throw SFTPServiceError::agentKeysRefused();
    return rc;
}
