#include "editor/PreviewPdfView.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QScreen>
#include <QStyle>

PreviewPdfView::PreviewPdfView(QPdfDocument* document, QWidget* parent)
    : QPdfView(parent) {
    setDocument(document);
    setPageMode(QPdfView::MultiPage);
    setZoomMode(QPdfView::CustomZoom);
    fitWidth();
}

void PreviewPdfView::resizeEvent(QResizeEvent* event) {
    QPdfView::resizeEvent(event);
    fitWidth();
}

void PreviewPdfView::fitWidth() {
    if (!document() || document()->pageCount() == 0)
        return;
    // The view draws a page at its size in points times the screen's logical dots per point.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal pixelsPerPoint = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    const qreal pageWidth = document()->pageSize(0).width() * pixelsPerPoint;
    // Always leaves room for the scroll bar: a width that depends on whether the bar shows makes
    // the bar come and go with every zoom, and each new zoom throws the rendered pages away.
    const int available = contentsRect().width() -
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) -
                          documentMargins().left() - documentMargins().right();
    if (pageWidth <= 0 || available <= 0)
        return;
    const qreal zoom = available / pageWidth;
    if (qAbs(zoom - zoomFactor()) > 0.001)
        setZoomFactor(zoom);
}
