/*
 * Maps each sort field to its stored string, its shown label and its symbol name, and maps a
 * stored string back to a field. Each switch covers all four values and ends in Q_UNREACHABLE, so
 * a new enumerator needs a case in every one of them.
 */
#include "FileSortField.h"

namespace FileSortFields {

const QVector<FileSortField>& all() {
    // A function-local static built on the first call; its order is the order in which
    // fromRawValue tries the fields.
    static const QVector<FileSortField> fields{FileSortField::name, FileSortField::size,
                                               FileSortField::date, FileSortField::kind};
    return fields;
}

QString rawValue(FileSortField field) {
    switch (field) {
    case FileSortField::name:
        return QStringLiteral("name");
    case FileSortField::size:
        return QStringLiteral("size");
    case FileSortField::date:
        return QStringLiteral("date");
    case FileSortField::kind:
        return QStringLiteral("kind");
    }
    Q_UNREACHABLE();
}

// Matching is exact and case-sensitive, so "Name" or " name" yields no field.
std::optional<FileSortField> fromRawValue(const QString& raw) {
    for (FileSortField field : all()) {
        if (rawValue(field) == raw)
            return field;
    }
    return std::nullopt;
}

QString label(FileSortField field) {
    switch (field) {
    case FileSortField::name:
        return QStringLiteral("Name");
    case FileSortField::size:
        return QStringLiteral("Size");
    case FileSortField::date:
        return QStringLiteral("Date Modified");
    case FileSortField::kind:
        return QStringLiteral("Kind");
    }
    Q_UNREACHABLE();
}

QString symbolName(FileSortField field) {
    switch (field) {
    case FileSortField::name:
        return QStringLiteral("textformat");
    case FileSortField::size:
        return QStringLiteral("arrow.up.arrow.down.square");
    case FileSortField::date:
        return QStringLiteral("calendar");
    case FileSortField::kind:
        return QStringLiteral("doc.on.doc");
    }
    Q_UNREACHABLE();
}

} // namespace FileSortFields
