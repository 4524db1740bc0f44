/*
 * Paints a passive overlay. setFolder() stores the destination and repaints, and text() builds the
 * sentence from it. paintEvent() draws a tinted dashed rounded frame inset by 6, with the arrow
 * symbol and that sentence centred together inside it. The constructor lets mouse events pass
 * through.
 */
#include "DropFrame.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

DropFrame::DropFrame(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("dropFrame"));
}

void DropFrame::setFolder(const QString& folder) {
    m_folder = folder;
    update();
}

QString DropFrame::text() const {
    return QStringLiteral("Drop to upload to ") + m_folder;
}

void DropFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = palette().color(QPalette::Highlight);
    const QRectF frame = QRectF(rect()).adjusted(6, 6, -6, -6);
    QPainterPath shape;
    shape.addRoundedRect(frame, 10, 10);
    painter.fillPath(shape, ColorRole::withAlpha(tint, 0.06));
    QPen dashed(tint, 2);
    dashed.setDashPattern({3, 3}); // in pen widths: 6 points on, 6 off
    painter.setPen(dashed);
    painter.drawPath(shape);

    painter.setFont(TextStyle::font(TextStyle::callout, QFont::Medium, font()));
    const QString label = text();
    const int symbol = 18;
    // Adds the symbol, the 6-point gap and the text, so the pair is centred as one. E.g. a
    // 200-wide label gives 224, starting 112 left of the centre.
    const int width = painter.fontMetrics().horizontalAdvance(label) + symbol + 6;
    const QPointF start(frame.center().x() - width / 2.0, frame.center().y());
    painter.drawPixmap(
        QPointF(start.x(), start.y() - symbol / 2.0),
        SymbolIcon::tinted(QStringLiteral("arrow.up.doc"), symbol, tint, devicePixelRatioF()));
    painter.setPen(tint);
    painter.drawText(
        QPointF(start.x() + symbol + 6, start.y() + painter.fontMetrics().ascent() / 2.0 - 1),
        label);
}
