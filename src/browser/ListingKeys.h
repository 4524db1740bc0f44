#pragma once

#include "service/NameCollation.h"
#include "service/RemoteFile.h"

#include <QByteArray>
#include <QVector>
#include <vector>

// Sort keys of one listing, made once when the listing arrives, so that changing the sort or the
// filter does not compute them again. Never changes once made, so a background sort may read it.
class ListingKeys {
public:
    ListingKeys() = default;
    explicit ListingKeys(const QVector<RemoteFile>& entries);

    // The locale's case-insensitive order of the names of entries a and b (indices).
    int compareNames(int a, int b) const { return m_names.compare(a, b); }
    // The lower-cased extension as UTF-8, whose bytes order like Unicode scalar values.
    int compareKinds(int a, int b) const;
    static QByteArray kindOf(const RemoteFile& entry);

private:
    NameCollation::Keys m_names;
    std::vector<QByteArray> m_kinds;
};
