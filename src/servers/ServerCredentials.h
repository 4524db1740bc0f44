#pragma once

#include "browser/AuthMethod.h"
#include "service/SFTPCredential.h"

#include <QString>
#include <QUuid>

// The secrets typed into the server form, and which of them a saved server keeps in the keychain:
// what saving writes, what updating forgets, and what connecting reads back for a field left
// blank. Saving is best effort: when the keychain refuses, the secret is simply not remembered.
struct ServerCredentials {
    AuthMethod authMethod = AuthMethod::password;
    QString password;
    QString privateKeyPEM;
    QString passphrase;
    // "Remember password" or "Remember passphrase": the secret the method remembers.
    bool remember = false;

    // For a server just created: the key text whenever one was loaded, whatever `remember` says;
    // the remembered secret when `remember` is on and it was typed.
    void saveForNewServer(const QUuid& serverId) const;
    // For a saved server after an update: the other method's secrets are forgotten, and the
    // remembered secret too when `remember` is off; then as for a new server. A blank field keeps
    // what is saved.
    void saveForUpdatedServer(const QUuid& serverId) const;

    // The typed secrets alone. A blank passphrase is handed over as it is: the browser reads an
    // empty passphrase as none.
    SFTPCredential credential() const;
    // The typed secrets, each blank one read back from the keychain (whatever `remember` says),
    // or empty when nothing is saved.
    SFTPCredential credentialOrSaved(const QUuid& serverId) const;
};
