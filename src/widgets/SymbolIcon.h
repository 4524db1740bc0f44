#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The symbols the windows use, by their symbol names ("plus", "server.rack", …), drawn with icons
// of the freedesktop theme. One table maps each symbol to its icon name.
namespace SymbolIcon {

// The theme icon name for a symbol, or an empty text for an unknown one.
QString iconName(const QString& symbol);
QIcon icon(const QString& symbol);
// The icon at `size` pixels in one colour, for symbols drawn in a tag or warning colour.
QPixmap tinted(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Where icons come from: the user's theme first, Breeze when it lacks one; Breeze alone where no
// desktop theme is set (the offscreen platform of the tests).
void configureTheme();
// Call after the application's palette changed between light and dark.
void matchPalette();

} // namespace SymbolIcon
