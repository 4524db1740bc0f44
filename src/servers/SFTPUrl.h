#pragma once

#include "servers/SavedServer.h"

#include <QString>
#include <QVector>
#include <optional>
#include <variant>

// An sftp:// address, as a link or the command line gives it: `sftp://[user@]host[:port][/path]`.
// A password written into the address is never kept: it would have travelled in the clear
// through the desktop, the shell's history and the process list.
struct SFTPUrl {
    QString host;
    int port = 22;
    // Empty when the address names no user.
    QString username;
    // The folder to show; empty when the address names none.
    QString path;
    // The address carried a password, which was left out.
    bool passwordLeftOut = false;

    // The address, or the one sentence that says why it cannot be opened.
    static std::variant<SFTPUrl, QString> parse(const QString& text);

    // The first of `servers` (in their order) with this host, port and user; without a user in
    // the address, the one server with this host and port, if only one has them.
    std::optional<SavedServer> savedServer(const QVector<SavedServer>& servers) const;
    // Whether a connection to `host`, `port` and `username` is the one this address names.
    bool names(const QString& host, int port, const QString& username) const;
};
