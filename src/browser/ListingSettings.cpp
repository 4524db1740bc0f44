/*
 * Filters and orders a listing. compareEntries compares two entries directly. visibleEntries sorts
 * indices, using precomputed ListingKeys for names and kinds and reading size and date from the
 * entries. The one-argument visibleEntries builds those keys itself.
 */
#include "ListingSettings.h"

#include "service/NameCollation.h"
#include "service/RemotePath.h"

#include <algorithm>
#include <limits>

namespace {

int compareNumbers(qint64 a, qint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// An entry without a date gets the smallest qint64, so it sorts before every dated entry when
// ascending and after them when descending.
qint64 dateKey(const RemoteFile& file) {
    return file.modifiedAt ? file.modifiedAt->toMSecsSinceEpoch()
                           : std::numeric_limits<qint64>::min();
}

int compareUnsigned(quint64 a, quint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int compareEntries(const RemoteFile& a, const RemoteFile& b, FileSortField field) {
    switch (field) {
    case FileSortField::name:
        return NameCollation().compare(a.name, b.name);
    case FileSortField::size:
        // A missing size counts as 0, so it ties with an empty file.
        return compareUnsigned(a.size.value_or(0), b.size.value_or(0));
    case FileSortField::date:
        return compareNumbers(dateKey(a), dateKey(b));
    case FileSortField::kind: {
        const int order = ListingKeys::kindOf(a).compare(ListingKeys::kindOf(b));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    }
    Q_UNREACHABLE();
}

QVector<RemoteFile> ListingSettings::visibleEntries(const QVector<RemoteFile>& entries) const {
    return visibleEntries(entries, ListingKeys(entries));
}

QVector<RemoteFile> ListingSettings::visibleEntries(const QVector<RemoteFile>& entries,
                                                    const ListingKeys& keys) const {
    // Compared in one Unicode normal form, so that a name sent decomposed (e + U+0301) matches
    // the composed é the user types, as the two look the same.
    const QString filter = RemotePath::trimmed(filterText).normalized(QString::NormalizationForm_C);
    // The sort works on indices rather than on copies, so it only swaps ints, and the keys, which
    // are indexed like entries, stay valid.
    std::vector<int> order;
    order.reserve(std::size_t(entries.size()));
    for (int index = 0; index < entries.size(); ++index) {
        const QString& name = entries[index].name;
        // Any name starting with "." is hidden, and that includes "." and ".." if the server lists
        // them.
        if (!showHidden && name.startsWith(QLatin1Char('.')))
            continue;
        // A filter that is empty after trimming keeps every name; otherwise "Read" matches
        // "readme.md", because containment ignores case.
        if (!filter.isEmpty() &&
            !name.normalized(QString::NormalizationForm_C).contains(filter, Qt::CaseInsensitive))
            continue;
        order.push_back(index);
    }

    const auto compareField = [&](int a, int b) {
        switch (sortField) {
        case FileSortField::name:
            return keys.compareNames(a, b);
        case FileSortField::size:
            return compareUnsigned(entries[a].size.value_or(0), entries[b].size.value_or(0));
        case FileSortField::date:
            return compareNumbers(dateKey(entries[a]), dateKey(entries[b]));
        case FileSortField::kind:
            return keys.compareKinds(a, b);
        }
        Q_UNREACHABLE();
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Folders come first whatever the direction, so with sortAscending false a folder still
        // precedes every file.
        if (entries[a].isDirectory != entries[b].isDirectory)
            return entries[a].isDirectory;
        const int field = compareField(a, b);
        if (field != 0)
            return sortAscending ? field < 0 : field > 0;
        // The tie-break is ascending in both directions.
        return keys.compareNames(a, b) < 0;
    });

    // Example: entries [b.txt, dir, a.txt] sorted by name ascending give order [1, 2, 0], which is
    // copied out as dir, a.txt, b.txt.
    QVector<RemoteFile> sorted;
    sorted.reserve(int(order.size()));
    for (int index : order)
        sorted.push_back(entries[index]);
    return sorted;
}
