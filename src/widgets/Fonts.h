#pragma once

#include <QFont>

// The fixed-width family that TextStyle::monospaced sizes.
namespace Fonts {

// The desktop's fixed-width font at its own size; a monospaced family stands in where the desktop
// names none that really is fixed-width.
QFont fixedPitch();

} // namespace Fonts
