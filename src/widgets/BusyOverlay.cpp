/*
 * Builds a child widget that covers its parent with a translucent black fill and a centred rounded
 * card. The card holds an indeterminate progress bar and a secondary-coloured text line. An event
 * filter on the parent keeps the overlay's geometry equal to the parent's rect. The overlay starts
 * hidden, and parent must not be null because it is used at once.
 */
#include "widgets/BusyOverlay.h"

#include "widgets/ColorRole.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

BusyOverlay::BusyOverlay(const QString& text, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("busyOverlay"));
    // Without this attribute Qt would fill an opaque background first and hide the parent under
    // the dimming.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("busyCard"));
    card->setAutoFillBackground(false);
    card->setStyleSheet(
        QStringLiteral("#busyCard { background: palette(window); border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* progress = new QProgressBar(card);
    // A range of 0 to 0 makes the bar show a busy animation instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    m_text = new QLabel(text, card);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    ColorRole::setSecondary(m_text);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);
    outer->addWidget(card, 0, Qt::AlignCenter);

    // The overlay follows every later resize of the parent, not just its size at construction.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

QString BusyOverlay::text() const {
    return m_text->text();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Returning false lets the parent handle its own resize as usual.
    return false;
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // int(255 * 0.15) gives alpha 38.
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.15)));
}
