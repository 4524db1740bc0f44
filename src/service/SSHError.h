#pragma once

#include <QByteArray>
#include <exception>

// A failure reported by the SSH client or the SFTP server. The kind decides which sentence the
// user sees; the detail is the library's own text, kept for debugging and never shown.
class SSHError : public std::exception {
public:
    enum class Kind {
        authenticationFailed, // the server rejected the password or key
        credentialsRefused,   // the method is not allowed, or more methods are required
        sftpStatus,           // an SSH_FXP_STATUS reply with statusCode()
        channelClosed,        // the channel or the connection is gone, or a reply is missing
        unauthorized,         // the server refused an operation as not permitted
        channelFailure,       // a channel could not be opened or set up
        other,
    };

    SSHError(Kind kind, QByteArray detail, int statusCode = 0)
        : m_kind(kind)
        , m_statusCode(statusCode)
        , m_detail(std::move(detail)) {}

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    const char* what() const noexcept override { return m_detail.constData(); }

private:
    Kind m_kind;
    int m_statusCode;
    QByteArray m_detail;
};
