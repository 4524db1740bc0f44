#pragma once

#include <QFont>

// The named sizes of text, each a fixed multiple of the body text's size, so that every view
// agrees on what a title or a caption is. Sizes are reckoned from the application's font unless a
// base font is given (a delegate's option font), which then stands for the body text.
namespace TextStyle {

enum Style { largeTitle, title, body, callout, subheadline, caption };

// A style's size as a multiple of the body text's.
qreal scale(Style style);

// `base` at the size of `style`, in `weight`.
QFont font(Style style, QFont::Weight weight, const QFont& base);
QFont font(Style style, QFont::Weight weight = QFont::Normal);

// The desktop's fixed-width font at the size of `style`.
QFont monospaced(Style style, QFont::Weight weight, const QFont& base);
QFont monospaced(Style style = body, QFont::Weight weight = QFont::Normal);

} // namespace TextStyle
