#pragma once

#include <QByteArray>
#include <QString>

// A server's public host key as presented during key exchange: its type name and its SSH wire
// encoding (the bytes an OpenSSH public-key line carries in Base64).
struct HostKey {
    QString typeName;
    QByteArray wireBlob;
};

// "SHA256:" and the unpadded Base64 of the SHA-256 of the wire encoding, as OpenSSH prints it.
QString hostKeyFingerprint(const HostKey& key);

// The first word of the key's OpenSSH public-key line, or "unknown".
QString hostKeyTypeName(const HostKey& key);
