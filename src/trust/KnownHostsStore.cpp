/*
 * Keeps trust-on-first-use fingerprints in QSettings as one compact JSON object keyed by
 * "host:port". Each operation takes the mutex, loads and decodes the whole table, changes it, then
 * encodes and writes it back, so calls from the connection thread and the main thread never
 * interleave. An entry holds the SHA-256 fingerprint, the key type and the UTC time it was first
 * seen. Times are stored as seconds since ReferenceDate's reference point.
 */
#include "KnownHostsStore.h"

#include "service/ReferenceDate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

// A new QSettings for each access; it reads and writes the same organisation and application store
// every time.
QSettings preferences() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"));
}

} // namespace

KnownHostsStore& KnownHostsStore::shared() {
    static KnownHostsStore store;
    return store;
}

// For example, host "files" and port 2222 give "files:2222".
QString KnownHostsStore::entryKey(const QString& host, int port) {
    return host + QLatin1Char(':') + QString::number(port);
}

HostKeyVerdict KnownHostsStore::verify(const QString& host, int port, const QString& fingerprint,
                                       const QString& keyTypeName) {
    // Loading, comparing and inserting all happen under one lock, so two first connections to the
    // same entry cannot both record a key.
    const std::lock_guard guard(m_lock);
    Table table = load();
    const QString entry = entryKey(host, port);
    const auto found = table.constFind(entry);
    if (found != table.constEnd()) {
        // Only the fingerprint decides; the stored key type is never compared.
        if (found->sha256 == fingerprint)
            return {HostKeyVerdict::Kind::trusted, {}, {}};
        return {HostKeyVerdict::Kind::mismatch, found->sha256, fingerprint};
    }
    // A first-seen key is written at once with the current UTC time and reported as recorded, not
    // as trusted.
    table.insert(entry, Record{fingerprint, keyTypeName, QDateTime::currentDateTimeUtc()});
    save(table);
    return {HostKeyVerdict::Kind::recorded, {}, {}};
}

void KnownHostsStore::forget(const QString& host, int port) {
    const std::lock_guard guard(m_lock);
    Table table = load();
    // Removing an absent key leaves the table unchanged, but it is still written back.
    table.remove(entryKey(host, port));
    save(table);
}

KnownHostsStore::Table KnownHostsStore::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Malformed JSON, or a top level that is not an object, reads as an empty table.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};

    Table table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One bad entry empties the whole result, and the next verify or forget writes back only
        // what that empty table then holds.
        if (!it->isObject())
            return {};
        const QJsonObject fields = it->toObject();
        const QJsonValue sha256 = fields.value(QStringLiteral("sha256"));
        const QJsonValue keyType = fields.value(QStringLiteral("keyType"));
        const QJsonValue seconds = fields.value(QStringLiteral("firstSeen"));
        // firstSeen must be a JSON number; a missing or non-numeric value, or one ReferenceDate
        // rejects, fails the entry.
        const std::optional<QDateTime> firstSeen =
            seconds.isDouble() ? ReferenceDate::fromSecondsSinceReference(seconds.toDouble())
                               : std::nullopt;
        if (!sha256.isString() || !keyType.isString() || !firstSeen)
            return {};
        table.insert(it.key(), Record{sha256.toString(), keyType.toString(), *firstSeen});
    }
    return table;
}

// Writes the same three fields that decode reads, so encoding a decoded table gives back an equal
// table.
std::optional<QByteArray> KnownHostsStore::encode(const Table& table) {
    QJsonObject object;
    for (auto it = table.begin(); it != table.end(); ++it) {
        object.insert(it.key(), QJsonObject{{QStringLiteral("sha256"), it->sha256},
                                            {QStringLiteral("keyType"), it->keyType},
                                            {QStringLiteral("firstSeen"),
                                             ReferenceDate::secondsSinceReference(it->firstSeen)}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

KnownHostsStore::Table KnownHostsStore::load() const {
    return decode(preferences().value(key).toByteArray());
}

void KnownHostsStore::save(const Table& table) {
    const std::optional<QByteArray> data = encode(table);
    // When encoding gives no data, the stored value is left as it was.
    if (!data)
        return;
    QSettings settings = preferences();
    settings.setValue(key, *data);
    // Writes to disk now instead of waiting for QSettings to flush later.
    settings.sync();
}
