/*
 * Builds a band holding a warning symbol, a selectable word-wrapped message label and an optional
 * action button, and starts it hidden. setMessage shows or hides the whole band by whether a
 * message exists. setAction shows the button only for a non-empty title, and a click on it is
 * re-emitted as actionTriggered.
 */
#include "widgets/ErrorBanner.h"

#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ErrorBanner::ErrorBanner(QWidget* parent)
    : QFrame(parent) {
    // The style sheet's id selector matches only this object name, so the tinted background stays
    // on the band and does not cascade to the label and button inside it.
    setObjectName(QStringLiteral("errorBanner"));
    setStyleSheet(QStringLiteral("#errorBanner { background: rgba(255, 59, 48, 31); }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    auto* warning = new QLabel(this);
    warning->setPixmap(SymbolIcon::tinted(QStringLiteral("exclamationmark.triangle.fill"), 16,
                                          QColor(255, 59, 48), devicePixelRatioF()));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(TextStyle::font(TextStyle::callout));
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("errorAction"));
    m_action->setAutoDefault(false);
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, &ErrorBanner::actionTriggered);
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    hide();
}

void ErrorBanner::setMessage(const std::optional<QString>& message) {
    // An absent message clears the text and hides the band; a present but empty one still shows
    // it.
    m_text->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

QString ErrorBanner::message() const {
    return m_text->text();
}

void ErrorBanner::setAction(const QString& title) {
    m_action->setText(title);
    m_action->setVisible(!title.isEmpty());
}
