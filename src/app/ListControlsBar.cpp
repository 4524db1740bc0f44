/*
 * Builds a bar whose controls mirror SFTPBrowser state in both directions: user actions call the
 * browser's setters, and the browser's change signals call the show methods, which write the state
 * back into the widgets. The constructor builds the widgets first, then connects the signals and
 * calls each show method once, so the bar starts in step with the browser. The filter field sits
 * inside a capsule widget. This class's event filter paints the capsule, focuses the field on a
 * click and catches Escape. The tinted symbols are rebuilt whenever the palette changes.
 */
#include "ListControlsBar.h"

#include "browser/SFTPBrowser.h"
#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// Side length in logical pixels of the filter and clear symbols; tintSymbols scales it by the
// device pixel ratio.
constexpr int symbolSize = 14;
// Fixed width of the text field. Because the capsule has the Maximum size policy, it takes this
// width plus its margins and symbols.
constexpr int filterWidth = 220;
// The capsule is half as strong as the faintest label colour.
constexpr qreal capsuleOpacity = 0.5;

} // namespace

ListControlsBar::ListControlsBar(SFTPBrowser& browser, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    layout->addWidget(buildFilter());
    // Pushes the sort menu and the hidden switch to the right end, keeping at least 8 pixels
    // between them and the filter.
    layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::MinimumExpanding));
    layout->addWidget(buildSortMenu());

    m_hidden = new QToolButton(this);
    m_hidden->setObjectName(QStringLiteral("showHidden"));
    m_hidden->setCheckable(true);
    m_hidden->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_hidden->setText(QStringLiteral("Hidden Files"));
    m_hidden->setAccessibleName(QStringLiteral("Hidden Files"));
    m_hidden->setToolTip(QStringLiteral("Show hidden files"));
    // When the browser's echo reaches showHidden, setChecked is called with the value the button
    // already holds, which emits no toggled signal, so the two do not loop.
    connect(m_hidden, &QToolButton::toggled, this,
            [this](bool on) { m_browser.setShowHidden(on); });
    layout->addWidget(m_hidden);

    // Called here because changeEvent only rebuilds the symbols on a later palette change.
    tintSymbols();
    connect(&m_browser, &SFTPBrowser::filterTextChanged, this, &ListControlsBar::showFilterText);
    connect(&m_browser, &SFTPBrowser::sortFieldChanged, this, &ListControlsBar::showSort);
    connect(&m_browser, &SFTPBrowser::sortAscendingChanged, this, &ListControlsBar::showSort);
    connect(&m_browser, &SFTPBrowser::showHiddenChanged, this, &ListControlsBar::showHidden);
    showFilterText();
    showSort();
    showHidden();
}

QWidget* ListControlsBar::buildFilter() {
    m_filterCapsule = new QWidget(this);
    m_filterCapsule->setObjectName(QStringLiteral("filterField"));
    // As wide as what it holds: the bar's free room is not the field's.
    m_filterCapsule->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_filterCapsule->setCursor(Qt::IBeamCursor);
    // Installed on both the capsule and the field, so that eventFilter can paint the capsule,
    // focus the field on a click and catch Escape.
    m_filterCapsule->installEventFilter(this);
    auto* layout = new QHBoxLayout(m_filterCapsule);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);

    m_filterSymbol = new QLabel(m_filterCapsule);
    layout->addWidget(m_filterSymbol);

    m_filter = new QLineEdit(m_filterCapsule);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setFrame(false);
    m_filter->setFixedWidth(filterWidth);
    m_filter->installEventFilter(this);
    // The bar's own clear button stands in for the built-in one and is shown only while there is
    // text.
    m_filter->setClearButtonEnabled(false);
    // The capsule is the field's background.
    QPalette palette = m_filter->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_filter->setPalette(palette);
    // Each keystroke goes to the browser. When the echo returns through filterTextChanged,
    // showFilterText leaves the field alone because the text already matches.
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_browser.setFilterText(text); });
    layout->addWidget(m_filter, 1);

    m_clear = new QToolButton(m_filterCapsule);
    m_clear->setObjectName(QStringLiteral("clearFilter"));
    m_clear->setAutoRaise(true);
    m_clear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clear->setText(QStringLiteral("Clear filter"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    // Reachable by Tab but not focused by a click, so clicking it leaves focus where it was.
    m_clear->setFocusPolicy(Qt::TabFocus);
    // Clearing goes through the browser; the field itself is emptied when filterTextChanged
    // reaches showFilterText.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_browser.setFilterText(QString()); });
    layout->addWidget(m_clear);
    return m_filterCapsule;
}

QToolButton* ListControlsBar::buildSortMenu() {
    m_sort = new QToolButton(this);
    m_sort->setObjectName(QStringLiteral("sort"));
    m_sort->setAutoRaise(true);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setIcon(SymbolIcon::icon(QStringLiteral("arrow.up.arrow.down")));
    m_sort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* menu = new QMenu(m_sort);
    QMenu* fields = menu->addMenu(QStringLiteral("Sort By"));
    // The group makes the field actions exclusive, so checking one in showSort unchecks the rest.
    auto* fieldGroup = new QActionGroup(menu);
    // One checkable action per field, appended in the order of FileSortFields::all(). showSort
    // relies on m_sortFields keeping that order to find an action by index.
    for (FileSortField field : FileSortFields::all()) {
        QAction* action = fields->addAction(SymbolIcon::icon(FileSortFields::symbolName(field)),
                                            FileSortFields::label(field));
        action->setCheckable(true);
        fieldGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, field] { m_browser.setSortField(field); });
        m_sortFields.append(action);
    }
    menu->addSeparator();
    QMenu* order = menu->addMenu(QStringLiteral("Order"));
    auto* orderGroup = new QActionGroup(menu);
    m_ascending = order->addAction(QStringLiteral("Ascending"));
    m_descending = order->addAction(QStringLiteral("Descending"));
    for (QAction* action : {m_ascending, m_descending}) {
        action->setCheckable(true);
        orderGroup->addAction(action);
    }
    connect(m_ascending, &QAction::triggered, this, [this] { m_browser.setSortAscending(true); });
    connect(m_descending, &QAction::triggered, this, [this] { m_browser.setSortAscending(false); });
    m_sort->setMenu(menu);
    return m_sort;
}

void ListControlsBar::tintSymbols() {
    m_filterSymbol->setPixmap(
        SymbolIcon::tinted(QStringLiteral("line.3.horizontal.decrease.circle"), symbolSize,
                           ColorRole::secondary(palette(), QPalette::Active), devicePixelRatioF()));
    m_clear->setIcon(QIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), symbolSize,
                                              ColorRole::tertiary(palette(), QPalette::Active),
                                              devicePixelRatioF())));
    m_clear->setIconSize(QSize(symbolSize, symbolSize));
}

void ListControlsBar::showFilterText() {
    const QString& text = m_browser.filterText();
    // Setting the same text again would move the cursor while the user types.
    if (m_filter->text() != text)
        m_filter->setText(text);
    m_clear->setVisible(!text.isEmpty());
}

void ListControlsBar::showSort() {
    const FileSortField field = m_browser.sortField();
    m_sort->setText(QStringLiteral("Sort: ") + FileSortFields::label(field));
    // Assumes the browser's field is one of FileSortFields::all(); its index there matches the
    // action built for it in buildSortMenu.
    m_sortFields[FileSortFields::all().indexOf(field)]->setChecked(true);
    (m_browser.sortAscending() ? m_ascending : m_descending)->setChecked(true);
}

void ListControlsBar::showHidden() {
    const bool shown = m_browser.showHidden();
    m_hidden->setChecked(shown);
    // The icon shows the current state: an open eye while hidden files are listed, a struck eye
    // otherwise.
    m_hidden->setIcon(
        SymbolIcon::icon(shown ? QStringLiteral("eye") : QStringLiteral("eye.slash")));
}

void ListControlsBar::changeEvent(QEvent* event) {
    // Tinted pixmaps carry fixed colours, so they are rebuilt from the new palette.
    if (event->type() == QEvent::PaletteChange)
        tintSymbols();
    QWidget::changeEvent(event);
}

bool ListControlsBar::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere on the capsule means the field, so typing never goes elsewhere.
    if (watched == m_filterCapsule && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_filter->setFocus(Qt::MouseFocusReason);
        // Consumed, so the capsule does nothing else with the press.
        return true;
    }
    // Escape empties the filter, as in other search fields.
    if (watched == m_filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
        m_browser.setFilterText(QString());
        return true;
    }
    // The capsule's own paint handling still runs afterwards, because the filter returns the base
    // result. A radius of half the height gives semicircular ends; for example, a capsule 28
    // pixels tall gets 14-pixel radii.
    if (watched == m_filterCapsule && event->type() == QEvent::Paint) {
        QPainter painter(m_filterCapsule);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Uses the quaternary label colour at half alpha, taken from the bar's palette rather than
        // the capsule's.
        painter.setBrush(ColorRole::withAlpha(ColorRole::quaternary(palette(), QPalette::Active),
                                              capsuleOpacity));
        const QRectF bounds = m_filterCapsule->rect();
        painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    }
    return QWidget::eventFilter(watched, event);
}
