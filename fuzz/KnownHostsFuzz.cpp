// The known hosts table as it comes back from the preferences store.
#include "FuzzTargets.h"

#include "trust/KnownHostsStore.h"

namespace fuzz {

int knownHosts(const uint8_t* data, size_t size) {
    const KnownHostsStore::Table table = KnownHostsStore::decode(bytes(data, size));
    for (const KnownHostsStore::Record& record : table)
        FUZZ_CHECK(record.firstSeen.isValid());

    // What was read is written back unchanged: the next verify or forget keeps every entry.
    const std::optional<QByteArray> stored = KnownHostsStore::encode(table);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(KnownHostsStore::decode(*stored) == table);

    // So is a key recorded on top of it, as verify does for a host seen the first time.
    KnownHostsStore::Table recorded = table;
    const QString entry = KnownHostsStore::entryKey(QStringLiteral("alpha"), 22);
    const KnownHostsStore::Record record{
        QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"),
        QStringLiteral("ssh-ed25519"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)};
    recorded.insert(entry, record);
    const std::optional<QByteArray> withRecord = KnownHostsStore::encode(recorded);
    FUZZ_CHECK(withRecord.has_value());
    const KnownHostsStore::Table reread = KnownHostsStore::decode(*withRecord);
    FUZZ_CHECK(reread == recorded);
    FUZZ_CHECK(reread.value(entry) == record);
    return 0;
}

} // namespace fuzz
