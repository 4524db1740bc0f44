#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>
#include <optional>

// The colour tag of a saved server, in the order of the tag picker.
enum class ServerTag { blue, purple, pink, orange, green, teal, red, gray };

namespace ServerTags {

const QVector<ServerTag>& all();
// "blue", "purple", … — also the stored form.
QString rawValue(ServerTag tag);
// No case for an unknown raw value.
std::optional<ServerTag> fromRawValue(const QString& raw);
// "Blue", "Purple", …
QString label(ServerTag tag);
// The desktop's standard colour of that name, as "#RRGGBB".
QString colorName(ServerTag tag);

} // namespace ServerTags

Q_DECLARE_METATYPE(ServerTag)
