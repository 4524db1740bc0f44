/*
 * Shows a vertically centred column for an empty pane: a 48 px symbol, a bold title, a wrapped
 * secondary description, and a push button. The button stays hidden until setAction is given a
 * non-empty title. setContent fills the symbol and texts, and clicks on the button are re-emitted
 * as actionTriggered.
 */
#include "widgets/ContentUnavailableView.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // Matching stretches above and below keep the column vertically centred when the pane is
    // taller than its content.
    layout->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("unavailableTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(TextStyle::font(TextStyle::title, QFont::Bold));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("unavailableDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // The description follows the palette's secondary colour, including after a light or dark
    // switch.
    ColorRole::setSecondary(m_description);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("unavailableAction"));
    // Hidden by default, so a view that never calls setAction shows no button.
    m_action->hide();
    // Signal-to-signal connection: users connect to the view, not to its internal button.
    connect(m_action, &QPushButton::clicked, this, &ContentUnavailableView::actionTriggered);
    layout->addWidget(m_symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addWidget(m_action, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void ContentUnavailableView::setContent(const QString& symbol, const QString& title,
                                        const QString& description) {
    // The symbol is tinted with the palette's secondary colour at the time of this call.
    m_symbol->setPixmap(
        SymbolIcon::tinted(symbol, 48, ColorRole::secondary(palette()), devicePixelRatioF()));
    m_title->setText(title);
    m_description->setText(description);
}

void ContentUnavailableView::setAction(const QString& symbol, const QString& title) {
    m_action->setText(title);
    m_action->setIcon(SymbolIcon::icon(symbol));
    // The icon is set even when the title is empty; only visibility depends on the title.
    m_action->setVisible(!title.isEmpty());
}

QString ContentUnavailableView::title() const {
    return m_title->text();
}

QString ContentUnavailableView::description() const {
    return m_description->text();
}
