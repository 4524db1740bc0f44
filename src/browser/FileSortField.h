#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>
#include <optional>

// The key the shown list is sorted by.
enum class FileSortField { name, size, date, kind };

namespace FileSortFields {

const QVector<FileSortField>& all();
// "name", "size", "date", "kind".
QString rawValue(FileSortField field);
std::optional<FileSortField> fromRawValue(const QString& raw);
// "Name", "Size", "Date Modified", "Kind".
QString label(FileSortField field);
// The symbol shown with the label ("textformat", "arrow.up.arrow.down.square", "calendar",
// "doc.on.doc"); views map it to an icon of the theme.
QString symbolName(FileSortField field);

} // namespace FileSortFields

Q_DECLARE_METATYPE(FileSortField)
