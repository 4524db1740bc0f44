/*
 * Draws a small capsule holding a symbol pixmap and a caption label, both in the palette's
 * secondary colour. The symbol is a pixmap tinted once, so it is tinted again whenever the palette
 * changes; the caption instead follows ColorRole's derived foreground. paintEvent fills the whole
 * widget with the quaternary colour and rounds the ends by half its height.
 */
#include "widgets/CapsuleBadge.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

CapsuleBadge::CapsuleBadge(const QString& symbol, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_symbolName(symbol)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(text, this)) {
    // Fixed in both directions, so the badge keeps its size hint and layouts do not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(TextStyle::font(TextStyle::caption, QFont::Medium));
    ColorRole::setSecondary(m_text);
    m_text->setObjectName(QStringLiteral("badgeText"));
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    // Runs after the caption font is set, so the symbol is sized to the caption font's ascent.
    tintSymbol();
}

QString CapsuleBadge::text() const {
    return m_text->text();
}

void CapsuleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorRole::quaternary(palette()));
    const QRectF shape = QRectF(rect());
    // A radius of half the height makes fully round ends: a 20 px tall badge gets radius 10.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
}

void CapsuleBadge::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pixmap holds its colour baked in, so a light or dark switch needs a fresh tint.
    if (event->type() == QEvent::PaletteChange)
        tintSymbol();
}

void CapsuleBadge::tintSymbol() {
    // The device pixel ratio keeps the symbol sharp on high-density screens.
    m_symbol->setPixmap(SymbolIcon::tinted(m_symbolName, m_text->fontMetrics().ascent(),
                                           ColorRole::secondary(palette()), devicePixelRatioF()));
}
