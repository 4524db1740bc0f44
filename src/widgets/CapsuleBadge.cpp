#include "widgets/CapsuleBadge.h"

#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

CapsuleBadge::CapsuleBadge(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_symbolName(symbol)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(text, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(caption);
    m_text->setObjectName(QStringLiteral("badgeText"));
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    applyColors();
}

QString CapsuleBadge::text() const {
    return m_text->text();
}

void CapsuleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF shape = QRectF(rect());
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
}

void CapsuleBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void CapsuleBadge::applyColors() {
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, secondary);
    m_text->setPalette(textPalette);
    m_symbol->setPixmap(SymbolIcon::tinted(m_symbolName, m_text->fontMetrics().ascent(), secondary,
                                           devicePixelRatioF()));
}
