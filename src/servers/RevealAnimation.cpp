/*
 * Slides the widget's maximumHeight between zero and its size hint with a QPropertyAnimation, then
 * settle() lifts the height cap and sets visibility. Because setShown records the request in
 * m_shown before anything else, settle() applies the state asked for last, whether the animation
 * finishes or is skipped.
 */
#include "servers/RevealAnimation.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QWidget>

RevealAnimation::RevealAnimation(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
    , m_animation(new QPropertyAnimation(widget, "maximumHeight", this))
    , m_shown(!widget->isHidden()) {
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QPropertyAnimation::finished, this, &RevealAnimation::settle);
}

void RevealAnimation::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    int from = m_widget->isHidden() ? 0 : m_widget->sizeHint().height();
    // Turned around midway, the slide goes back from the height reached so far.
    if (m_animation->state() == QAbstractAnimation::Running)
        from = m_widget->maximumHeight();
    m_animation->stop();
    const QWidget* parent = m_widget->parentWidget();
    // Without a visible parent, or with UI effects turned off, there is nothing to watch slide, so
    // the end state is applied at once.
    if (!parent || !parent->isVisible() || !QApplication::isEffectEnabled(Qt::UI_General)) {
        settle();
        return;
    }
    m_animation->setStartValue(from);
    m_animation->setEndValue(shown ? m_widget->sizeHint().height() : 0);
    m_animation->start();
    m_widget->show();
}

void RevealAnimation::settle() {
    m_widget->setMaximumHeight(QWIDGETSIZE_MAX);
    m_widget->setVisible(m_shown);
}
