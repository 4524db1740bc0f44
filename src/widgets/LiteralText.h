#pragma once

#include <QString>

// Text from a server (file and folder names, paths) made safe for the places where Qt gives
// some characters a meaning of its own, so that it shows as written.
namespace LiteralText {

// For a window title. Qt takes "[*]" in a title for its modified-state mark and draws nothing
// there; doubled, it draws as written.
inline QString windowTitle(QString text) {
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// For a label that must stay on one line: tabs and line breaks as spaces.
inline QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

// For a menu item, on one line. Qt takes "&" for the mark of a keyboard mnemonic ("&&" draws as
// "&") and a tab for the start of the shortcut column.
inline QString menuItem(const QString& text) {
    return oneLine(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace LiteralText
