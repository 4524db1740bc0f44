#pragma once

#include <QString>
#include <optional>

// What the user proves their identity with: a password, an OpenSSH private key with an optional
// passphrase, or the keys the SSH agent holds.
class SFTPCredential {
public:
    enum class Kind { password, privateKey, agent };

    static SFTPCredential password(QString password) {
        return SFTPCredential(Kind::password, std::move(password), std::nullopt);
    }
    static SFTPCredential privateKey(QString pem,
                                     std::optional<QString> passphrase = std::nullopt) {
        return SFTPCredential(Kind::privateKey, std::move(pem), std::move(passphrase));
    }
    static SFTPCredential agent() { return SFTPCredential(Kind::agent, QString(), std::nullopt); }

    Kind kind() const { return m_kind; }
    // The password of a password credential.
    const QString& passwordText() const { return m_secret; }
    // The key text of a private-key credential.
    const QString& pem() const { return m_secret; }
    const std::optional<QString>& passphrase() const { return m_passphrase; }

private:
    SFTPCredential(Kind kind, QString secret, std::optional<QString> passphrase)
        : m_kind(kind)
        , m_secret(std::move(secret))
        , m_passphrase(std::move(passphrase)) {}

    Kind m_kind;
    QString m_secret;
    std::optional<QString> m_passphrase;
};
