#include "DocumentText.h"

#include <algorithm>

namespace DocumentText {

namespace {

constexpr QChar paragraphBreak = QChar::ParagraphSeparator;
const QLatin1String crlf("\r\n");

// What the document takes for a paragraph break besides CR and LF: Qt's frame marks.
bool isOtherBreak(QChar c) {
    return c == paragraphBreak || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// One document character from `at`: a CRLF is two characters of the text.
int nextPosition(const QString& text, int at) {
    if (text.at(at) == QLatin1Char('\r') && at + 1 < text.size() &&
        text.at(at + 1) == QLatin1Char('\n'))
        return at + 2;
    return at + 1;
}

// A lone CR that the edit put right before an LF: the two are now one line break.
bool joinsLineBreaks(const QString& text, int at) {
    return at > 0 && at < text.size() && text.at(at - 1) == QLatin1Char('\r') &&
           text.at(at) == QLatin1Char('\n');
}

} // namespace

QString documentCharacters(const QString& text) {
    QString characters;
    characters.reserve(text.size());
    for (int at = 0; at < text.size();) {
        const int next = nextPosition(text, at);
        const QChar c = text.at(at);
        const bool lineBreak = c == QLatin1Char('\r') || c == QLatin1Char('\n') || isOtherBreak(c);
        characters += lineBreak ? paragraphBreak : c;
        at = next;
    }
    return characters;
}

int textPosition(const QString& text, int documentPosition) {
    int at = 0;
    int position = 0;
    for (int found = text.indexOf(crlf); found >= 0; found = text.indexOf(crlf, at)) {
        const int foundPosition = position + (found - at);
        if (foundPosition >= documentPosition)
            break;
        position = foundPosition + 1;
        at = found + 2;
    }
    return at + (documentPosition - position);
}

QString lineEnding(const QString& text) {
    for (int at = 0; at < text.size(); ++at) {
        if (text.at(at) == QLatin1Char('\n'))
            return QStringLiteral("\n");
        if (text.at(at) == QLatin1Char('\r'))
            return nextPosition(text, at) == at + 2 ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

QString applyEdit(const QString& text, int position, int removed, const QString& inserted,
                  bool* joined) {
    const int start = std::min(textPosition(text, position), int(text.size()));
    int end = start;
    for (int i = 0; i < removed && end < text.size(); ++i)
        end = nextPosition(text, end);

    if (joined)
        *joined = false;
    // A change of formats only, reported as the same characters replaced.
    if (removed == inserted.size() && documentCharacters(text.mid(start, end - start)) == inserted)
        return text;

    QString added = inserted;
    if (added.contains(paragraphBreak))
        added.replace(paragraphBreak, lineEnding(text));
    QString result = text;
    result.replace(start, end - start, added);
    if (joined)
        *joined = joinsLineBreaks(result, start) || joinsLineBreaks(result, start + added.size());
    return result;
}

} // namespace DocumentText
