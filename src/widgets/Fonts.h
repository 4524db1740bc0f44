#pragma once

#include <QFont>

// Text styles relative to the application font.
namespace Fonts {

// The desktop's fixed-width font at `factor` times the application font's size; a monospaced
// family stands in where the desktop names none that really is fixed-width.
QFont monospaced(qreal factor = 1.0);

} // namespace Fonts
