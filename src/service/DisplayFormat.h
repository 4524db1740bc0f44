#pragma once

#include <QDateTime>
#include <QString>

namespace DisplayFormat {

// File-style byte count in decimal units: "Zero KB", "1 byte", "999 bytes", "70 KB", "5.2 MB",
// "1.53 GB". Kilobytes show no fraction, megabytes one digit, larger units two; trailing zeros
// are dropped.
QString byteCount(quint64 bytes);

// Relative date in words with full unit names: "now", "in 5 seconds", "3 hours ago",
// "yesterday", "last week", "in 2 months", "last year". The largest non-zero unit wins.
QString relativeDate(const QDateTime& date, const QDateTime& now);

} // namespace DisplayFormat
