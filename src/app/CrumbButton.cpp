/*
 * Wraps a label widget in a padded, fixed-size button whose look follows two flags. m_current, set
 * through setCurrent(), picks the label's weight and colour in applyStyle() and disables the
 * button. m_hovering, set by the enter and leave events, decides whether paintEvent() draws a
 * faint fill. applyStyle() runs again on palette changes, so the colour follows the theme.
 */
#include "CrumbButton.h"

#include "widgets/ColorRole.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int paddingX = 7;
constexpr int paddingY = 3;
constexpr qreal cornerRadius = 5;
constexpr qreal hoverFill = 0.07;

} // namespace

CrumbButton::CrumbButton(QWidget* label, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
    layout->setSpacing(0);
    // The whole padded rectangle takes the clicks.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would take the button's text colour; the crumb sets its own.
    m_label->setForegroundRole(QPalette::WindowText);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    applyStyle();
}

void CrumbButton::setCurrent(bool current) {
    if (m_current == current)
        return;
    m_current = current;
    // The current crumb takes no clicks. Because that disables it, applyStyle() writes the colour
    // into the Disabled group too.
    setEnabled(!current);
    applyStyle();
    update();
}

void CrumbButton::applyStyle() {
    m_label->setFont(
        TextStyle::monospaced(TextStyle::subheadline, m_current ? QFont::DemiBold : QFont::Normal));
    // The same colour in every state: the current crumb is disabled but must read as primary.
    const QColor color = m_current ? palette().color(QPalette::Active, QPalette::WindowText)
                                   : ColorRole::secondary(palette(), QPalette::Active);
    QPalette labelPalette = m_label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        labelPalette.setColor(group, QPalette::WindowText, color);
    m_label->setPalette(labelPalette);
}

void CrumbButton::enterEvent(QEvent* event) {
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CrumbButton::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CrumbButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        applyStyle();
    QAbstractButton::changeEvent(event);
}

void CrumbButton::paintEvent(QPaintEvent*) {
    // A crumb that is neither hovered nor focused draws nothing. The current crumb never gets the
    // fill, only the focus ring.
    const bool filled = m_hovering && !m_current;
    if (!filled && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel on each side, so the antialiased outline is drawn on pixel centres.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Alpha is 0 when the crumb is only focused: the brush fills nothing and only the ring shows.
    painter.setBrush(ColorRole::withAlpha(palette().color(QPalette::Active, QPalette::WindowText),
                                          filled ? hoverFill : 0));
    painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Active, QPalette::Highlight), 1.5)
                              : QPen(Qt::NoPen));
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
}
