#include "SFTPUrl.h"

#include "browser/SFTPBrowser.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString cannotOpen = QStringLiteral("Vorrel can’t open this address, because ");

// The port text of an address QUrl refused, when it has one.
std::optional<QString> portText(const QString& text) {
    // Matches a scheme, optional user part, then a bracketed or plain host, and captures the text
    // after the host's colon up to the first / ? # or the end; no match means the text has no port
    // part.
    static const QRegularExpression authority(QStringLiteral(
        R"(^[A-Za-z][A-Za-z0-9+.-]*://(?:[^/?#@]*@)?(?:\[[^\]/?#]*\]|[^:/?#\[@]*):([^/?#@]*)(?:[/?#]|$))"));
    const QRegularExpressionMatch match = authority.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool sameHost(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::variant<SFTPUrl, QString> SFTPUrl::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("sftp"))
        return cannotOpen + QStringLiteral("only sftp:// addresses can be opened.");
    const std::optional<QString> port = portText(trimmed);
    // An empty port text is not refused here; only non-empty text that is not a port number is.
    if (port && !port->isEmpty() && !SFTPBrowser::portNumber(*port))
        return cannotOpen + QStringLiteral("its port is not a number from 1 to 65535.");
    if (!url.isValid() || url.scheme().isEmpty() || !trimmed.contains(QLatin1String("://")))
        return cannotOpen + QStringLiteral("it is not an sftp:// address.");
    if (url.host().isEmpty())
        return cannotOpen + QStringLiteral("it names no server.");
    // Folder names are UTF-8 text; bytes that are not would turn into other names.
    const QByteArray pathBytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString path = QString::fromUtf8(pathBytes);
    if (path.toUtf8() != pathBytes)
        return cannotOpen + QStringLiteral("its folder is not UTF-8 text.");

    SFTPUrl parsed;
    parsed.host = url.host(QUrl::FullyDecoded);
    parsed.port = url.port(22);
    parsed.username = url.userName(QUrl::FullyDecoded);
    parsed.path = path;
    // "/srv/www/" is the folder "/srv/www".
    while (parsed.path.size() > 1 && parsed.path.endsWith(QLatin1Char('/')))
        parsed.path.chop(1);
    // Only whether a password was present is recorded; its text is not copied into the result.
    parsed.passwordLeftOut = !url.password().isNull();
    return parsed;
}

bool SFTPUrl::names(const QString& otherHost, int otherPort, const QString& otherUser) const {
    return sameHost(host, otherHost) && port == otherPort &&
           (username.isEmpty() || username == otherUser);
}

// A server with the address's user returns at once. Without a user, a second server with the same
// host and port makes the answer ambiguous: two saved records for one host on port 22 and an
// address with no user give nullopt. With a user and no exact match, found stays empty.
std::optional<SavedServer> SFTPUrl::savedServer(const QVector<SavedServer>& servers) const {
    std::optional<SavedServer> found;
    for (const SavedServer& server : servers) {
        if (!sameHost(server.host, host) || server.port != port)
            continue;
        if (!username.isEmpty() && server.username == username)
            return server;
        if (username.isEmpty()) {
            if (found)
                return std::nullopt;
            found = server;
        }
    }
    return found;
}
