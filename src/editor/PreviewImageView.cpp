/*
 * Paints one image centred inside 12-pixel margins, shrinking it to fit while keeping its aspect
 * ratio, never enlarging it.
 */
#include "PreviewImageView.h"

#include <QPainter>

PreviewImageView::PreviewImageView(QImage image, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image)) {
    setContentsMargins(12, 12, 12, 12);
    // Ignored size policies keep the image's size from driving the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QRect PreviewImageView::imageRect() const {
    const QRect area = contentsRect();
    // Logical size: a 400×200 image at device pixel ratio 2 takes 200×100.
    QSizeF natural = QSizeF(m_image.size()) / m_image.devicePixelRatioF();
    // Only an image larger than the area is scaled; a smaller one keeps its logical size.
    if (natural.width() > area.width() || natural.height() > area.height())
        natural.scale(area.size(), Qt::KeepAspectRatio);
    const QSize size = natural.toSize();
    return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void PreviewImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}
