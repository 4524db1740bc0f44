#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The label colours below the primary one, and the one rule for making a colour fainter. The
// secondary label colour is the primary one at 0.6 of its opacity, the tertiary one the secondary
// at 0.6 again; the quaternary one, for fills, is the primary at 0.1.
namespace ColorRole {

// `color` at `fraction` of its own opacity, so a colour that is already translucent (a palette's
// PlaceholderText) stays fainter than the colour it was made from.
QColor withAlpha(QColor color, qreal fraction);

// From a primary colour: what a delegate draws its text in (Text, or HighlightedText on a
// selected row).
QColor secondary(const QColor& primary);
QColor tertiary(const QColor& primary);
QColor quaternary(const QColor& primary);

// From a palette, whose own secondary label colour is its PlaceholderText (a desktop colour
// scheme may set it) and whose primary one is its WindowText.
QColor secondary(const QPalette& palette, QPalette::ColorGroup group = QPalette::Current);
QColor tertiary(const QPalette& palette, QPalette::ColorGroup group = QPalette::Current);
QColor quaternary(const QPalette& palette, QPalette::ColorGroup group = QPalette::Current);

// Draws `widget`'s text (a label's) in the secondary or tertiary colour of the palette it
// inherits, also after a switch between light and dark; setPrimary undoes either, for a label
// that has no palette of its own otherwise.
void setSecondary(QWidget* widget);
void setTertiary(QWidget* widget);
void setPrimary(QWidget* widget);

} // namespace ColorRole
