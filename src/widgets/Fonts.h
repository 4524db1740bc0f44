#pragma once

#include <QFont>

// The fixed-width family that TextStyle::monospaced sizes.
namespace Fonts {

// The desktop's fixed-width font at its own size; a monospaced family stands in where the desktop
// names none that really is fixed-width.
QFont fixedPitch();

// The fixed-width font at `factor` times the application font's size. Prefer
// TextStyle::monospaced, which names the size.
QFont monospaced(qreal factor = 1.0);

} // namespace Fonts
