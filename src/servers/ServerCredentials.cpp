#include "ServerCredentials.h"

#include "trust/Keychain.h"
#include "trust/KeychainError.h"

namespace {

void saveQuietly(const QString& value, const QString& service, const QString& account) {
    try {
        Keychain::save(value, service, account);
    } catch (const KeychainError&) {
        // Remembering secrets is best effort; the record is stored either way.
    }
}

QString typedOrSaved(const QString& typed, const QString& service, const QString& account) {
    return typed.isEmpty() ? Keychain::read(service, account).value_or(QString()) : typed;
}

} // namespace

void ServerCredentials::saveForNewServer(const QUuid& serverId) const {
    const QString account = Keychain::account(serverId);
    if (authMethod == AuthMethod::privateKey) {
        if (!privateKeyPEM.isEmpty())
            saveQuietly(privateKeyPEM, Keychain::privateKeyService(), account);
        if (remember && !passphrase.isEmpty())
            saveQuietly(passphrase, Keychain::passphraseService(), account);
    } else if (remember && !password.isEmpty()) {
        saveQuietly(password, Keychain::passwordService(), account);
    }
}

void ServerCredentials::saveForUpdatedServer(const QUuid& serverId) const {
    const QString account = Keychain::account(serverId);
    if (authMethod == AuthMethod::privateKey) {
        Keychain::remove(Keychain::passwordService(), account);
        if (!remember)
            Keychain::remove(Keychain::passphraseService(), account);
    } else {
        Keychain::remove(Keychain::passphraseService(), account);
        Keychain::remove(Keychain::privateKeyService(), account);
        if (!remember)
            Keychain::remove(Keychain::passwordService(), account);
    }
    saveForNewServer(serverId);
}

SFTPCredential ServerCredentials::credential() const {
    return authMethod == AuthMethod::privateKey
               ? SFTPCredential::privateKey(privateKeyPEM, passphrase)
               : SFTPCredential::password(password);
}

SFTPCredential ServerCredentials::credentialOrSaved(const QUuid& serverId) const {
    const QString account = Keychain::account(serverId);
    ServerCredentials filled = *this;
    if (authMethod == AuthMethod::privateKey) {
        filled.privateKeyPEM = typedOrSaved(privateKeyPEM, Keychain::privateKeyService(), account);
        filled.passphrase = typedOrSaved(passphrase, Keychain::passphraseService(), account);
    } else {
        filled.password = typedOrSaved(password, Keychain::passwordService(), account);
    }
    return filled.credential();
}
