#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Optional values carried by properties, signals and item data.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(std::optional<quint64>)
