#pragma once

#include <QDateTime>

// Dates in stored JSON are seconds, with fraction, since 2001-01-01 00:00:00 UTC.
namespace ReferenceDate {

constexpr qint64 unixOffsetSeconds = 978307200;

inline double secondsSinceReference(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(unixOffsetSeconds);
}

inline QDateTime fromSecondsSinceReference(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qRound64((seconds + double(unixOffsetSeconds)) * 1000.0),
                                          Qt::UTC);
}

} // namespace ReferenceDate
