#include "widgets/ShortcutButton.h"

#include "widgets/ColorRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyleOptionButton>

ShortcutButton::ShortcutButton(const QString& title, const QKeySequence& shortcut, QWidget* parent)
    : QPushButton(parent)
    , m_hint(new QLabel(shortcut.toString(QKeySequence::NativeText), this)) {
    setAccessibleName(title);
    setShortcut(shortcut);
    // Clicking keeps the text cursor where it was.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    // Inside the style's own button margins, which the size hint adds around these.
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    m_hint->setObjectName(QStringLiteral("shortcutHint"));
    for (QLabel* label : {titleLabel, m_hint}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setForegroundRole(QPalette::ButtonText);
    }
    layout->addStretch(1);
    layout->addWidget(titleLabel);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    applyColors();
}

QSize ShortcutButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, layout()->sizeHint(), this);
}

void ShortcutButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

// Per colour group, so that the hint of a disabled button greys like its title.
void ShortcutButton::applyColors() {
    QPalette hint = m_hint->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        hint.setColor(group, QPalette::ButtonText,
                      ColorRole::secondary(palette().color(group, QPalette::ButtonText)));
    m_hint->setPalette(hint);
}
