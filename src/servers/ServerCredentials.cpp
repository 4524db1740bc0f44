/*
 * Moves form secrets into and out of the keychain, one account per server id and one service per
 * kind of secret. Saving writes only what the method uses and collects the secrets the keychain
 * refused instead of failing. Updating first removes what the method or the remember setting no
 * longer keeps, then saves as for a new server. Connecting builds an SFTPCredential from typed
 * secrets, falling back to keychain entries and then to the key file.
 */
#include "ServerCredentials.h"

#include "servers/PrivateKeyFile.h"
#include "servers/SavedServer.h"
#include "trust/Keychain.h"
#include "trust/KeychainError.h"

namespace {

using Secret = ServerCredentials::Secret;

// Each enum value returns inside the switch, so the end is reached only for a value outside the
// enum.
const QString& serviceOf(Secret secret) {
    switch (secret) {
    case Secret::password:
        return Keychain::passwordService();
    case Secret::passphrase:
        return Keychain::passphraseService();
    case Secret::privateKey:
        return Keychain::privateKeyService();
    }
    Q_UNREACHABLE();
}

// A typed value wins; a blank one reads the keychain, and a missing entry becomes an empty string.
QString typedOrSaved(const QString& typed, Secret secret, const QString& account) {
    return typed.isEmpty() ? Keychain::read(serviceOf(secret), account).value_or(QString()) : typed;
}

} // namespace

QVector<Secret> ServerCredentials::saveForNewServer(const QUuid& serverId) const {
    const QString account = Keychain::account(serverId);
    QVector<Secret> refused;
    // A KeychainError only adds the secret to the refused list, so the next secret is still tried
    // and the caller can report every refusal.
    const auto save = [&](Secret secret, const QString& value) {
        try {
            Keychain::save(value, serviceOf(secret), account);
        } catch (const KeychainError&) {
            refused << secret;
        }
    };
    switch (authMethod) {
    case AuthMethod::password:
        if (remember && !password.isEmpty())
            save(Secret::password, password);
        break;
    case AuthMethod::privateKey:
        if (!privateKeyPEM.isEmpty())
            save(Secret::privateKey, privateKeyPEM);
        if (remember && !passphrase.isEmpty())
            save(Secret::passphrase, passphrase);
        break;
    case AuthMethod::agent:
        // The agent keeps the keys; Vorrel keeps nothing.
        break;
    }
    return refused;
}

QVector<Secret> ServerCredentials::saveForUpdatedServer(const QUuid& serverId) const {
    const QString account = Keychain::account(serverId);
    switch (authMethod) {
    case AuthMethod::password:
        // Removal happens before saveForNewServer writes, so switching method leaves no secret of
        // the old method behind, and a blank field writes nothing, so a kept entry survives.
        Keychain::remove(Keychain::passphraseService(), account);
        Keychain::remove(Keychain::privateKeyService(), account);
        if (!remember)
            Keychain::remove(Keychain::passwordService(), account);
        break;
    case AuthMethod::privateKey:
        Keychain::remove(Keychain::passwordService(), account);
        if (!remember)
            Keychain::remove(Keychain::passphraseService(), account);
        break;
    case AuthMethod::agent:
        Keychain::remove(Keychain::passwordService(), account);
        Keychain::remove(Keychain::passphraseService(), account);
        Keychain::remove(Keychain::privateKeyService(), account);
        break;
    }
    return saveForNewServer(serverId);
}

bool ServerCredentials::isNewKeyText(const QUuid& serverId, const QString& pem) {
    // The optional is compared directly, so an absent entry differs from any text, an empty one
    // included.
    return Keychain::read(Keychain::privateKeyService(), Keychain::account(serverId)) != pem;
}

SFTPCredential ServerCredentials::credential() const {
    switch (authMethod) {
    case AuthMethod::password:
        return SFTPCredential::password(password);
    case AuthMethod::privateKey:
        return SFTPCredential::privateKey(privateKeyPEM, passphrase);
    case AuthMethod::agent:
        return SFTPCredential::agent();
    }
    Q_UNREACHABLE();
}

SFTPCredential ServerCredentials::credentialFor(const SavedServer& server) const {
    const QString account = Keychain::account(server.id);
    // A fresh value is filled using the record's stored method, so a method picked in the form but
    // not yet updated is ignored, and typed secrets of other methods are dropped.
    ServerCredentials filled;
    filled.authMethod = server.authMethod();
    switch (filled.authMethod) {
    case AuthMethod::password:
        filled.password = typedOrSaved(password, Secret::password, account);
        break;
    case AuthMethod::privateKey:
        filled.privateKeyPEM = typedOrSaved(privateKeyPEM, Secret::privateKey, account);
        // The file the user chose stands in when the keychain has no key text: it was never
        // saved there, or the keychain is gone or locked.
        if (filled.privateKeyPEM.isEmpty())
            filled.privateKeyPEM = PrivateKeyFile::read(server.privateKeyPath).value_or(QString());
        filled.passphrase = typedOrSaved(passphrase, Secret::passphrase, account);
        break;
    case AuthMethod::agent:
        // Nothing to read: the keychain is not asked at all.
        break;
    }
    return filled.credential();
}
