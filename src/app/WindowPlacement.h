#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// Where top-level windows go: whole on one screen, clear of the desktop's panels.
namespace WindowPlacement {

// The part of `screen` a window's contents may take: its available geometry less room for the
// window manager's title bar and borders, which a window has only once it shows.
QRect usableArea(const QScreen& screen);
// `size`, bounded by `area`, centred on `centre` as far as staying inside `area` allows.
QRect placed(QSize size, const QRect& area, QPoint centre);
// Whether `geometry` (without the window's frame) lies whole on one of the screens.
bool fitsOnAScreen(const QRect& geometry);

} // namespace WindowPlacement
