#pragma once

#include "browser/AuthMethod.h"
#include "service/SFTPCredential.h"

#include <QString>
#include <QUuid>
#include <QVector>

struct SavedServer;

// The secrets typed into the server form, and which of them a saved server keeps in the keychain:
// what saving writes, what updating forgets, and what connecting reads back for a field left
// blank. The record stands whether or not the keychain takes its secrets: saving says which ones
// it refused, and a saved key server without its key text in the keychain reads its key file.
struct ServerCredentials {
    enum class Secret { password, passphrase, privateKey };

    AuthMethod authMethod = AuthMethod::password;
    QString password;
    QString privateKeyPEM;
    QString passphrase;
    // "Remember password" or "Remember passphrase": the secret the method remembers.
    bool remember = false;

    // For a server just created: the key text whenever one was loaded, whatever `remember` says;
    // the remembered secret when `remember` is on and it was typed. Returns the secrets the
    // keychain refused to store.
    QVector<Secret> saveForNewServer(const QUuid& serverId) const;
    // For a saved server after an update: the other methods' secrets are forgotten, and the
    // remembered secret too when `remember` is off; then as for a new server. A blank field keeps
    // what is saved. The agent method keeps no secret, so all are forgotten.
    QVector<Secret> saveForUpdatedServer(const QUuid& serverId) const;

    // Whether saving `pem` would change the server's key text: it differs from the one the
    // keychain holds, or the keychain holds none.
    static bool isNewKeyText(const QUuid& serverId, const QString& pem);

    // The typed secrets alone. A blank passphrase is handed over as it is: the browser reads an
    // empty passphrase as none.
    SFTPCredential credential() const;
    // For connecting to `server` with its stored method, whatever the form shows: each typed
    // secret of that method, or else the saved one (whatever `remember` says), or else empty; a
    // key without saved text is read from the record's key file as when it was chosen.
    SFTPCredential credentialFor(const SavedServer& server) const;
};
