/*
 * A single-line label that elides its text to the width it is given, using the mode chosen at
 * construction. setText triggers relayout only when the text changes. The size hint asks for the
 * full text width, and the minimum allows three ellipses. paintEvent draws in the foreground
 * role's colour, so ColorRole's derived colours apply.
 */
#include "widgets/ElidedLabel.h"

#include <QPainter>

#include <QStyle>
#include <QStyleOption>
#include <cmath>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode) {
    // Expands horizontally to take spare width, so text is elided only when space runs out.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    // The size hint depends on the text, so the layout must ask again.
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    // Recomputed on each call from the current font and contents width, so nothing is stored
    // between resizes.
    return fontMetrics().elidedText(m_text, m_mode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up: the elision measures fractions, and a label given exactly its hint must not
    // lose its last character.
    return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1,
                 fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Even at its narrowest, the label keeps room for a short elided text.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     shownText());
}
