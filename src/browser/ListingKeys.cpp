/*
 * Builds sort keys for each entry, indexed like the entries: the names go through one collation
 * pass, and each kind is kept as a byte string.
 */
#include "ListingKeys.h"

ListingKeys::ListingKeys(const QVector<RemoteFile>& entries) {
    QVector<QString> names;
    names.reserve(entries.size());
    m_kinds.reserve(std::size_t(entries.size()));
    for (const RemoteFile& entry : entries) {
        names.push_back(entry.name);
        m_kinds.push_back(kindOf(entry));
    }
    m_names = NameCollation().keys(names);
}

QByteArray ListingKeys::kindOf(const RemoteFile& entry) {
    return entry.pathExtension().toLower().toUtf8();
}

int ListingKeys::compareKinds(int a, int b) const {
    // QByteArray::compare may return any magnitude, so the result is clamped to -1, 0 or 1.
    const int order = m_kinds[std::size_t(a)].compare(m_kinds[std::size_t(b)]);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
