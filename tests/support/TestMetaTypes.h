#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Optional values as QtTest data columns.
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(std::optional<QString>)
