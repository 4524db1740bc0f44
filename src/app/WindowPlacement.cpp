/*
 * Computes where top-level windows go, from each screen's available geometry shrunk by a fixed
 * allowance for the frame the window manager adds.
 */
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <algorithm>

namespace {

// About a usual title bar and thin borders.
constexpr QMargins frameAllowance(4, 36, 4, 4);

} // namespace

QRect WindowPlacement::usableArea(const QScreen& screen) {
    return screen.availableGeometry().marginsRemoved(frameAllowance);
}

QRect WindowPlacement::placed(QSize size, const QRect& area, QPoint centre) {
    // The size is shrunk to the area first, so the clamp bounds below never cross.
    QRect geometry(QPoint(), size.boundedTo(area.size()));
    geometry.moveCenter(centre);
    // For example, with an area spanning x 0 to 1366, a width of 1000 centred at 1300 gives left
    // 800, which is clamped to 366 so the right edge meets the area's.
    geometry.moveTopLeft(QPoint(
        std::clamp(geometry.left(), area.left(), area.left() + area.width() - geometry.width()),
        std::clamp(geometry.top(), area.top(), area.top() + area.height() - geometry.height())));
    return geometry;
}

bool WindowPlacement::fitsOnAScreen(const QRect& geometry) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An unset saved value reads as an invalid rectangle and fails here.
    return geometry.isValid() && std::any_of(screens.begin(), screens.end(), [&](QScreen* screen) {
               return screen->availableGeometry().contains(geometry);
           });
}
