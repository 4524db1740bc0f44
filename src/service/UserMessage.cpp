/*
 * Maps an exception to the sentence shown to the user. A DescribedError gives its own lines; an
 * SSHError is mapped by its kind, and an SFTP status reply by its status code. Everything else,
 * including an empty pointer or a thrown value not derived from std::exception, yields the
 * caller's fallback. isConnectionLoss picks out the same cases that get the lost-connection
 * sentence.
 */
#include "UserMessage.h"

#include "DescribedError.h"
#include "SSHError.h"

#include <QStringList>

namespace {

// Status codes not listed here get the caller's fallback rather than a generic sentence.
QString sftpStatusMessage(int statusCode, const QString& fallback) {
    switch (statusCode) {
    case 2: // SSH_FX_NO_SUCH_FILE
        return QStringLiteral("That file or folder no longer exists on the server.");
    case 3: // SSH_FX_PERMISSION_DENIED
        return QStringLiteral("The server denied permission for that action.");
    case 4: // SSH_FX_FAILURE
        return QStringLiteral("The server couldn’t complete that action.");
    case 6: // SSH_FX_NO_CONNECTION
    case 7: // SSH_FX_CONNECTION_LOST
        return QStringLiteral("The connection to the server was lost.");
    case 8: // SSH_FX_OP_UNSUPPORTED
        return QStringLiteral("The server doesn’t support that action.");
    default:
        return fallback;
    }
}

} // namespace

QString userMessage(const std::exception& error, const QString& fallback) {
    // A described error speaks for itself: its description, then the reason and the suggestion
    // when present, one per line, so three lines when both are given.
    if (const auto* described = dynamic_cast<const DescribedError*>(&error)) {
        QStringList lines{described->description()};
        if (const auto reason = described->failureReason())
            lines << *reason;
        if (const auto suggestion = described->recoverySuggestion())
            lines << *suggestion;
        return lines.join(QLatin1Char('\n'));
    }
    // Kind other, and any exception type not matched above, falls through to the fallback.
    if (const auto* ssh = dynamic_cast<const SSHError*>(&error)) {
        switch (ssh->kind()) {
        case SSHError::Kind::authenticationFailed:
            return QStringLiteral("Incorrect username or password.");
        case SSHError::Kind::credentialsRefused:
            return QStringLiteral(
                "The server refused these credentials. Check your username and password.");
        case SSHError::Kind::sftpStatus:
            return sftpStatusMessage(ssh->statusCode(), fallback);
        case SSHError::Kind::channelClosed:
        case SSHError::Kind::channelFailure:
            return QStringLiteral("The connection to the server was lost.");
        case SSHError::Kind::unauthorized:
            return QStringLiteral("The server denied permission for that action.");
        case SSHError::Kind::other:
            break;
        }
    }
    return fallback;
}

// Rethrowing is the only way to look inside an exception_ptr; a std::exception goes to the
// overload above, and anything else gets the fallback.
QString userMessage(const std::exception_ptr& error, const QString& fallback) {
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userMessage(e, fallback);
    } catch (...) {
        return fallback;
    }
}

// Must agree with the sentences above: channelClosed, channelFailure and status codes 6 and 7 are
// exactly the cases that read "The connection to the server was lost."
bool isConnectionLoss(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const SSHError& ssh) {
        switch (ssh.kind()) {
        case SSHError::Kind::channelClosed:
        case SSHError::Kind::channelFailure:
            return true;
        case SSHError::Kind::sftpStatus:
            return ssh.statusCode() == 6 || ssh.statusCode() == 7;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

// Host and port are joined by a colon, as in host:22, inside the sentence.
QString connectFallback(const QString& host, const QString& port) {
    return QStringLiteral("Couldn’t connect to ") + host + QLatin1Char(':') + port +
           QStringLiteral(". Check the address, port, and that the server is running.");
}

QString folderLoadFallback(const QString& path) {
    return QStringLiteral("Couldn’t open “") + path + QStringLiteral("”. Please try again.");
}

QString fileCommandFallback() {
    return QStringLiteral("The server couldn’t complete that action. Please try again.");
}
