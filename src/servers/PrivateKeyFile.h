#pragma once

#include <QString>
#include <optional>

// The text of a private-key file the user chose, read the same way when it is chosen and when a
// saved server reads it again to connect: the whole file, as UTF-8. Whether it holds a key Vorrel
// takes (OpenSSH, ed25519 or RSA) the service says on connecting, for either way alike.
namespace PrivateKeyFile {

// Absent when the file is gone, unreadable, larger than any key (1 MiB) or not UTF-8 text.
std::optional<QString> read(const QString& path);

} // namespace PrivateKeyFile
