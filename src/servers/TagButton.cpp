/*
 * Draws a checkable colour swatch: the constructor takes tooltip, accessible and object names from
 * the tag, the size hint leaves room for the ring, and painting fills the circle, adding a ring
 * when checked or focused.
 */
#include "TagButton.h"

#include <QPainter>

namespace {

constexpr int circle = 18;
constexpr int ringGap = 3;
constexpr int ringWidth = 2;
// Square that fits the outer ring: 18 + 2 × (3 + 2) = 28 pixels.
constexpr int extent = circle + 2 * (ringGap + ringWidth);

} // namespace

TagButton::TagButton(ServerTag tag, QWidget* parent)
    : QAbstractButton(parent)
    , m_tag(tag) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(ServerTags::label(tag));
    setAccessibleName(ServerTags::label(tag));
    setObjectName(QStringLiteral("tag.") + ServerTags::rawValue(tag));
    setFocusPolicy(Qt::TabFocus);
}

QSize TagButton::sizeHint() const {
    return QSize(extent, extent);
}

void TagButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(ServerTags::colorName(m_tag)));
    painter.drawEllipse(centre, circle / 2.0, circle / 2.0);
    if (isChecked() || hasFocus()) {
        // Checked wins over focused: text colour when checked, highlight colour when only focused.
        QPen ring(isChecked() ? palette().color(QPalette::WindowText)
                              : palette().color(QPalette::Highlight),
                  ringWidth);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so radius 9 + 3 + 1 = 13 draws the 2-pixel stroke from 12
        // to 14, after the 3-pixel gap and within the 14-pixel half extent.
        const qreal radius = circle / 2.0 + ringGap + ringWidth / 2.0;
        painter.drawEllipse(centre, radius, radius);
    }
}
