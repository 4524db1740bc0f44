/*
 * Computes the two strings shown for a server's host key: an OpenSSH-style SHA-256 fingerprint of
 * the wire encoding, and the key type's first word.
 */
#include "HostKey.h"

#include <QCryptographicHash>
#include <QStringList>

QString hostKeyFingerprint(const HostKey& key) {
    // A SHA-256 digest is 32 bytes, so its Base64 is 44 characters ending in one '=' pad;
    // stripping leaves 43 characters after "SHA256:".
    QByteArray digest =
        QCryptographicHash::hash(key.wireBlob, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('='))
        digest.chop(1);
    while (digest.startsWith('='))
        digest.remove(0, 1);
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

// Joins the type name and the Base64 blob as a public-key line and keeps its first space-separated
// word; empty pieces are skipped, so leading spaces in the type name don't yield an empty result.
QString hostKeyTypeName(const HostKey& key) {
    const QString line =
        key.typeName + QLatin1Char(' ') + QString::fromLatin1(key.wireBlob.toBase64());
    const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("unknown") : pieces.first();
}
