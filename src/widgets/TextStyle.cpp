/*
 * Turns a named style into a font by multiplying a base font's point size by the style's fixed
 * factor and setting the weight. The monospaced variants take their family from Fonts::fixedPitch
 * but their size from the base.
 */
#include "widgets/TextStyle.h"

#include "widgets/Fonts.h"

#include <QApplication>

namespace TextStyle {

qreal scale(Style style) {
    switch (style) {
    case largeTitle:
        return 1.6;
    case title:
        return 1.3;
    case body:
        break;
    case callout:
        return 0.95;
    case subheadline:
        return 0.92;
    case caption:
        return 0.85;
    }
    // Reached for body and for any value outside the enum. A 10 pt base gives 16 pt for largeTitle
    // and 8.5 pt for caption.
    return 1.0;
}

QFont font(Style style, QFont::Weight weight, const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale(style));
    font.setWeight(weight);
    return font;
}

QFont font(Style style, QFont::Weight weight) {
    return font(style, weight, QApplication::font());
}

QFont monospaced(Style style, QFont::Weight weight, const QFont& base) {
    QFont font = Fonts::fixedPitch();
    font.setPointSizeF(base.pointSizeF() * scale(style));
    font.setWeight(weight);
    return font;
}

QFont monospaced(Style style, QFont::Weight weight) {
    return monospaced(style, weight, QApplication::font());
}

} // namespace TextStyle
