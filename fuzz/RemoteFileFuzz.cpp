// Remote folder entries: the listing's name records as a server sends them, and the stored form
// an editor window's entry is kept in.
#include "FuzzTargets.h"

#include "service/NameCollation.h"
#include "service/NameRecord.h"
#include "service/RemoteFile.h"
#include "service/RemotePath.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <limits>

namespace {

// Stored and read back through JSON text, an entry is the entry it was.
void checkStoredForm(const RemoteFile& file) {
    const QByteArray text = QJsonDocument(file.toJson()).toJson(QJsonDocument::Compact);
    const QJsonDocument document = QJsonDocument::fromJson(text);
    FUZZ_CHECK(document.isObject());
    const std::optional<RemoteFile> decoded = RemoteFile::fromJson(document.object());
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(*decoded == file);
    FUZZ_CHECK(qHash(*decoded) == qHash(file));
}

template <typename T> std::optional<T> number(const QByteArray& field, int base) {
    bool ok = false;
    const qulonglong value = field.toULongLong(&ok, base);
    if (!ok || value > std::numeric_limits<T>::max())
        return std::nullopt;
    return T(value);
}

// One name record per line after the first, which is the listed folder: name, long name, size,
// permissions (octal) and modification time, separated by tabs; a field that is missing or not a
// number is absent.
struct Listing {
    QString folder;
    QVector<NameRecord> records;
};

Listing listingOf(const QByteArray& input) {
    QList<QByteArray> lines = input.split('\n');
    Listing listing{QString::fromUtf8(lines.takeFirst()), {}};
    for (const QByteArray& line : lines) {
        if (listing.records.size() == 64)
            break;
        const QList<QByteArray> fields = line.split('\t');
        NameRecord record;
        record.name = fields.value(0);
        record.longName = fields.value(1);
        record.size = number<quint64>(fields.value(2), 10);
        record.permissions = number<quint32>(fields.value(3), 8);
        // SFTP version 3 sends the time as 32 unsigned bits.
        if (const std::optional<quint32> seconds = number<quint32>(fields.value(4), 10))
            record.modifiedSeconds = *seconds;
        listing.records.append(record);
    }
    return listing;
}

} // namespace

namespace fuzz {

int remoteFileStoredForm(const uint8_t* data, size_t size) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes(data, size));
    if (!document.isObject())
        return 0;
    const std::optional<RemoteFile> file = RemoteFile::fromJson(document.object());
    if (file)
        checkStoredForm(*file);
    return 0;
}

int listingRecords(const uint8_t* data, size_t size) {
    const Listing listing = listingOf(bytes(data, size));
    QVector<RemoteFile> entries;
    for (const NameRecord& record : listing.records) {
        const std::optional<RemoteFile> file = record.toRemoteFile(listing.folder);
        const bool dropped = record.name == "." || record.name == ".." ||
                             record.name.contains('/') || record.name.contains('\0');
        FUZZ_CHECK(file.has_value() == !dropped);
        if (!file)
            continue;
        FUZZ_CHECK(file->name == RemotePath::fromWire(record.name));
        // The name's bytes come back exactly, whatever they are.
        FUZZ_CHECK(RemotePath::toWire(file->name) == record.name);
        FUZZ_CHECK(!file->name.contains(QLatin1Char('/')) && !file->name.contains(QChar(0)));
        FUZZ_CHECK(file->name != QLatin1String(".") && file->name != QLatin1String(".."));
        FUZZ_CHECK(file->path == RemotePath::join(listing.folder, file->name));
        FUZZ_CHECK(file->isDirectory == (record.permissions
                                             ? (*record.permissions & 0xF000u) == 0x4000u
                                             : record.longName.startsWith('d')));
        FUZZ_CHECK(file->size == record.size);
        FUZZ_CHECK(file->permissions == record.permissions);
        FUZZ_CHECK(file->modifiedAt.has_value() == record.modifiedSeconds.has_value());
        if (file->modifiedAt)
            FUZZ_CHECK(file->modifiedAt->toSecsSinceEpoch() == *record.modifiedSeconds);
        checkStoredForm(*file);
        entries.append(*file);
    }

    // The listing's order: folders first, then by name, equal names in the server's order.
    QHash<RemoteFile, QList<int>> positions;
    for (int i = 0; i < entries.size(); ++i)
        positions[entries[i]].append(i);
    // The keys made a few entries at a time, as a listing makes them batch by batch.
    NameCollation::Keys batchKeys;
    for (int start = 0; start < entries.size(); start += 3)
        batchKeys.append(nameKeys(entries.mid(start, 3)));
    QVector<RemoteFile> sorted = entries;
    sortFoldersFirst(sorted, batchKeys);
    FUZZ_CHECK(sorted.size() == entries.size());
    QVector<int> origin;
    QVector<QString> names;
    for (const RemoteFile& file : sorted) {
        QList<int>& left = positions[file];
        FUZZ_CHECK(!left.isEmpty());
        origin.append(left.takeFirst());
        names.append(file.name);
    }
    const NameCollation::Keys keys = NameCollation().keys(names);
    for (int i = 0; i + 1 < sorted.size(); ++i) {
        FUZZ_CHECK(sorted[i].isDirectory || !sorted[i + 1].isDirectory);
        if (sorted[i].isDirectory != sorted[i + 1].isDirectory)
            continue;
        const int order = keys.compare(i, i + 1);
        FUZZ_CHECK(order <= 0);
        if (order == 0)
            FUZZ_CHECK(origin[i] < origin[i + 1]);
    }
    return 0;
}

} // namespace fuzz
