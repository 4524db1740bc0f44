#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// The secrets of saved servers, one item per kind of secret and server, in the desktop's Secret
// Service. Synchronous for its callers; never falls back to storing secrets in the clear.
namespace Keychain {

// "com.lumet.vorrel.server-password", ".key-passphrase" and ".private-key".
const QString& passwordService();
const QString& passphraseService();
const QString& privateKeyService();

// The account of a server's items: its id in upper-case canonical form.
QString account(const QUuid& serverId);

// Replaces any earlier item of the service and account. Throws KeychainError.
void save(const QString& value, const QString& service, const QString& account);
// Absent when there is no item or it cannot be read.
std::optional<QString> read(const QString& service, const QString& account);
// Never fails; a missing item is not an error.
void remove(const QString& service, const QString& account);

} // namespace Keychain
