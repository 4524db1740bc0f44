/*
 * Formats byte counts and relative dates as English phrases, with the current locale supplying
 * only digits and separators. Byte counts divide by 1000 per unit and round to that unit's digits.
 * Dates find the largest non-zero calendar component, which a phrase builder turns into words.
 */
#include "DisplayFormat.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace DisplayFormat {

namespace {

// Strips trailing zeros and then a bare decimal point: 1.50 becomes 1.5 and 2.00 becomes 2. The
// digit check keeps whole numbers such as 100 intact.
QString trimmedNumber(double value, int fractionDigits) {
    const QLocale locale;
    QString text = locale.toString(value, 'f', fractionDigits);
    if (fractionDigits > 0) {
        const QString point = locale.decimalPoint();
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

struct Unit {
    const char* name;
    int fractionDigits;
};

} // namespace

QString byteCount(quint64 bytes) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QLocale().toString(bytes) + QStringLiteral(" bytes");

    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = double(bytes);
    // Example: 1,530,000,000 bytes give 1,530,000 KB, then 1,530 MB, then 1.53 GB, the first
    // rounded value below 1000. EB, the last unit, is returned whatever its size.
    for (std::size_t i = 0; i < units.size(); ++i) {
        value /= 1000.0;
        const double scale = std::pow(10.0, units[i].fractionDigits);
        const double rounded = std::round(value * scale) / scale;
        // 999,999 bytes round to 1,000 KB: show that as the next unit instead.
        if (rounded < 1000.0 || i + 1 == units.size())
            return trimmedNumber(rounded, units[i].fractionDigits) + QLatin1Char(' ') +
                   QLatin1String(units[i].name);
    }
    Q_UNREACHABLE();
}

namespace {

enum class Component { year, month, week, day, hour, minute, second };

QString phrase(Component component, qint64 amount) {
    // Named forms for a single step back or forward.
    if (amount == -1 || amount == 1) {
        const bool past = amount < 0;
        switch (component) {
        case Component::year:
            return past ? QStringLiteral("last year") : QStringLiteral("next year");
        case Component::month:
            return past ? QStringLiteral("last month") : QStringLiteral("next month");
        case Component::week:
            return past ? QStringLiteral("last week") : QStringLiteral("next week");
        case Component::day:
            return past ? QStringLiteral("yesterday") : QStringLiteral("tomorrow");
        default:
            break;
        }
    }
    if (amount == 0)
        return QStringLiteral("now");

    static const char* const singular[] = {"year", "month",  "week",  "day",
                                           "hour", "minute", "second"};
    // The count is made positive and the sign chooses the wording: -3 hours gives "3 hours ago", 2
    // months "in 2 months".
    const qint64 count = amount < 0 ? -amount : amount;
    QString unit = QLatin1String(singular[int(component)]);
    if (count != 1)
        unit += QLatin1Char('s');
    const QString amountText = QLocale().toString(count) + QLatin1Char(' ') + unit;
    return amount < 0 ? amountText + QStringLiteral(" ago") : QStringLiteral("in ") + amountText;
}

} // namespace

QString relativeDate(const QDateTime& date, const QDateTime& now) {
    // Walk from the earlier to the later date one calendar unit at a time, as a calendar's
    // component difference does, then take the first non-zero component.
    const QDateTime from = (date < now ? date : now).toLocalTime();
    const QDateTime to = (date < now ? now : date).toLocalTime();
    // The endpoints are ordered so the walk always moves forward; the sign restores the direction,
    // negative for a past date.
    const int sign = date < now ? -1 : 1;

    QDateTime cursor = from;
    int years = to.date().year() - cursor.date().year();
    // A unit counts only if it fits whole: from 2023-12-31 to 2024-01-02 the year difference is 1
    // but 2024-12-31 is past the end, so 0. The month difference is likewise 1 then 0, leaving 2
    // days.
    if (years > 0 && cursor.addYears(years) > to)
        --years;
    cursor = cursor.addYears(years);
    if (years != 0)
        return phrase(Component::year, sign * years);

    int months =
        (to.date().year() - cursor.date().year()) * 12 + to.date().month() - cursor.date().month();
    if (months > 0 && cursor.addMonths(months) > to)
        --months;
    cursor = cursor.addMonths(months);
    if (months != 0)
        return phrase(Component::month, sign * months);

    const qint64 seconds = cursor.secsTo(to);
    // Days come from elapsed seconds, not calendar dates, so 23 hours across midnight is 0 days
    // and reads in hours.
    const qint64 days = seconds / 86400;
    // Division truncates: 10 days read as 1 week.
    if (days >= 7)
        return phrase(Component::week, sign * (days / 7));
    if (days != 0)
        return phrase(Component::day, sign * days);
    if (seconds >= 3600)
        return phrase(Component::hour, sign * (seconds / 3600));
    if (seconds >= 60)
        return phrase(Component::minute, sign * (seconds / 60));
    // Equal dates reach here with 0 seconds, which reads "now".
    return phrase(Component::second, sign * seconds);
}

} // namespace DisplayFormat
