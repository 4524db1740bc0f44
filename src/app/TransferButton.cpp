/*
 * Draws a toolbar button with a rounded red count badge painted over it, repainted whenever
 * setCount changes the number. The same number goes into the accessible description, so it is
 * heard as well as seen.
 */
#include "TransferButton.h"

#include <QPainter>
#include <QPainterPath>

TransferButton::TransferButton(QWidget* parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("transfers"));
}

void TransferButton::setCount(int count) {
    // The same count means no repaint and no new description.
    if (m_count == count)
        return;
    m_count = count;
    setAccessibleDescription(count > 0 ? QStringLiteral("%1 active transfers").arg(count)
                                       : QString());
    update();
}

void TransferButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    // At zero or below, only the plain button shows.
    if (m_count < 1)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(m_count);
    const QFontMetrics metrics(font);
    // A single digit gets a circle and more digits a wider capsule. With a text height of 11 and a
    // 6-pixel digit, width is max(14, 13) = 14 and height 13.
    const qreal width = std::max<qreal>(metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
    const qreal height = metrics.height() + 2;
    // Near the icon's top-trailing corner, as far as the button's own rectangle allows.
    const QRectF badge(std::min(rect().width() - width, rect().width() / 2.0 + 4), 0, width,
                       height);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, height / 2, height / 2);
    painter.fillPath(capsule, QColor(255, 59, 48));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}
