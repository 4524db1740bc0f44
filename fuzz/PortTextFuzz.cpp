// The port text of the connection form.
#include "FuzzTargets.h"

#include "browser/PortText.h"

namespace {

// The rule read another way: sign, digits, leading zeros dropped, then the value compared.
std::optional<int> expectedPort(const QString& text) {
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
    }
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    if (negative || digits.size() > 5)
        return std::nullopt;
    const int value = digits.toInt();
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

namespace fuzz {

int portText(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(bytes(data, size));
    const std::optional<int> port = PortText::number(text);
    if (port)
        FUZZ_CHECK(*port >= 1 && *port <= 65535);
    FUZZ_CHECK(port == expectedPort(text));
    return 0;
}

} // namespace fuzz
