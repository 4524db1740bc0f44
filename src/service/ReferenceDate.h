#pragma once

#include <QDateTime>
#include <optional>

// Dates in stored JSON are seconds, with fraction, since 2001-01-01 00:00:00 UTC.
namespace ReferenceDate {

constexpr qint64 unixOffsetSeconds = 978307200;
// The dates a stored number may stand for: the years 1 to 9999. Far inside the range where a
// double keeps every millisecond, so a date written and read back is the date it was.
constexpr qint64 earliestMilliseconds = -62135596800000; // 0001-01-01 00:00:00.000 UTC
constexpr qint64 latestMilliseconds = 253402300799999;   // 9999-12-31 23:59:59.999 UTC

inline double secondsSinceReference(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(unixOffsetSeconds);
}

// None for a number that is not finite or lies outside the years 1 to 9999.
inline std::optional<QDateTime> fromSecondsSinceReference(double seconds) {
    const double milliseconds = (seconds + double(unixOffsetSeconds)) * 1000.0;
    if (!(milliseconds >= double(earliestMilliseconds) - 0.5 &&
          milliseconds < double(latestMilliseconds) + 0.5))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qRound64(milliseconds), Qt::UTC);
}

} // namespace ReferenceDate
