#include "PortText.h"

namespace PortText {

std::optional<int> number(const QString& text) {
    int index = 0;
    bool negative = false;
    if (index < text.size() &&
        (text[index] == QLatin1Char('+') || text[index] == QLatin1Char('-'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    if (index == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Past the port range the value can only be refused; stop before it could overflow.
        if (value > 65535)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < 1 || value > 65535)
        return std::nullopt;
    return int(value);
}

} // namespace PortText
