/*
 * Paints a fixed 28 by 28 round button with a centred 13 px tinted symbol. Enter and leave events
 * set a hover flag that switches both the fill and the symbol to the accent colour. A disabled
 * button draws everything at 0.4 opacity, and keyboard focus adds a 1.5 px accent ring inside the
 * circle.
 */
#include "widgets/CircleButton.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>

namespace {

constexpr int extent = 28;
constexpr int symbolSize = 13;
// The accent colour at 0.18 of its opacity is the hover fill.
constexpr qreal hoverFill = 0.18;
constexpr qreal disabledOpacity = 0.4;

} // namespace

CircleButton::CircleButton(const QString& systemImage, const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage) {
    setFixedSize(extent, extent);
    setToolTip(help);
    setAccessibleName(help);
    // A click must not take the focus from the filter field.
    setFocusPolicy(Qt::TabFocus);
}

QSize CircleButton::sizeHint() const {
    return QSize(extent, extent);
}

void CircleButton::setHovering(bool hovering) {
    // Repaints only when the state actually changes.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void CircleButton::enterEvent(QEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void CircleButton::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void CircleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity applies to every later draw call: the fill, the ring and the symbol.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    // The Active group is used even when the window is inactive, so the button looks the same in
    // both states.
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor primary = palette().color(QPalette::Active, QPalette::WindowText);
    // Insets by half a pixel so the antialiased edge stays inside the 28 px widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hovering ? ColorRole::withAlpha(accent, hoverFill)
                                : ColorRole::quaternary(primary));
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Insets by half the pen width, so the ring's outer edge meets the edge of the fill.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    // With the circle centred at (14, 14), the 13 px symbol's corner is at (7.5, 7.5).
    const QPointF corner = circle.center() - QPointF(symbolSize, symbolSize) / 2;
    painter.drawPixmap(corner,
                       SymbolIcon::tinted(m_systemImage, symbolSize, m_hovering ? accent : primary,
                                          devicePixelRatioF()));
}
