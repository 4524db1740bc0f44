#include "ListingSettings.h"

#include "service/NameCollation.h"
#include "service/RemotePath.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

int compareNumbers(qint64 a, qint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

qint64 dateKey(const RemoteFile& file) {
    return file.modifiedAt ? file.modifiedAt->toMSecsSinceEpoch()
                           : std::numeric_limits<qint64>::min();
}

// UTF-8 bytes order like Unicode scalar values.
QByteArray kindKey(const RemoteFile& file) {
    return file.pathExtension().toLower().toUtf8();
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
        return compareUnsigned(a.size.value_or(0), b.size.value_or(0));
    case FileSortField::date:
        return compareNumbers(dateKey(a), dateKey(b));
    case FileSortField::kind: {
        const int order = kindKey(a).compare(kindKey(b));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    }
    Q_UNREACHABLE();
}

QVector<RemoteFile> ListingSettings::visibleEntries(const QVector<RemoteFile>& entries) const {
    const QString filter = RemotePath::trimmed(filterText);
    QVector<RemoteFile> shown;
    shown.reserve(entries.size());
    for (const RemoteFile& entry : entries) {
        if (!showHidden && entry.name.startsWith(QLatin1Char('.')))
            continue;
        if (!filter.isEmpty() && !entry.name.contains(filter, Qt::CaseInsensitive))
            continue;
        shown.push_back(entry);
    }

    // Keys once per entry, then a stable sort of indices.
    QVector<QString> names;
    names.reserve(shown.size());
    for (const RemoteFile& entry : shown)
        names.push_back(entry.name);
    const NameCollation::Keys nameKeys = NameCollation().keys(names);
    std::vector<QByteArray> kinds;
    if (sortField == FileSortField::kind) {
        kinds.reserve(std::size_t(shown.size()));
        for (const RemoteFile& entry : shown)
            kinds.push_back(kindKey(entry));
    }
    const auto compareField = [&](int a, int b) {
        switch (sortField) {
        case FileSortField::name:
            return nameKeys.compare(a, b);
        case FileSortField::size:
            return compareUnsigned(shown[a].size.value_or(0), shown[b].size.value_or(0));
        case FileSortField::date:
            return compareNumbers(dateKey(shown[a]), dateKey(shown[b]));
        case FileSortField::kind:
            return kinds[std::size_t(a)].compare(kinds[std::size_t(b)]);
        }
        Q_UNREACHABLE();
    };

    std::vector<int> order(std::size_t(shown.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (shown[a].isDirectory != shown[b].isDirectory)
            return shown[a].isDirectory;
        const int field = compareField(a, b);
        if (field != 0)
            return sortAscending ? field < 0 : field > 0;
        // The tie-break is ascending in both directions.
        return nameKeys.compare(a, b) < 0;
    });

    QVector<RemoteFile> sorted;
    sorted.reserve(shown.size());
    for (int index : order)
        sorted.push_back(shown[index]);
    return sorted;
}
