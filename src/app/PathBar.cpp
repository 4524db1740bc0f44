/*
 * Keeps a row of breadcrumb buttons, a busy indicator and the parent and refresh buttons in step
 * with SFTPBrowser through its currentPathChanged, isBusyChanged and gitInfoChanged signals. The
 * crumbs sit in a horizontal row inside a scroll area with no visible scroll bars. An event filter
 * keeps that area as tall as the row and turns vertical wheel turns into sideways scrolling.
 * updateCrumbs rebuilds only the crumbs after the part the new path shares with the old one. Each
 * crumb asks the browser to navigate to its own path. An accessibility factory presents the scroll
 * area as one element whose value is the current path.
 */
#include "PathBar.h"

#include "CrumbButton.h"
#include "browser/SFTPBrowser.h"
#include "git/GitBadge.h"
#include "widgets/CircleButton.h"
#include "widgets/ColorRole.h"
#include "widgets/LiteralText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>

namespace {

// The root crumb's path, and the path that has no parent to go up to.
const QString root = QStringLiteral("/");

// A symbol drawn in the widget's foreground colour at the height of its font.
class SymbolLabel : public QWidget {
public:
    explicit SymbolLabel(const QString& symbol, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Square and one font line tall, so the symbol follows whatever font is set on the label.
    QSize sizeHint() const override { return QSize(side(), side()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the square symbol in whatever rectangle the layout gives.
        const QPointF corner = QRectF(rect()).center() - QPointF(side(), side()) / 2;
        painter.drawPixmap(corner,
                           SymbolIcon::tinted(m_symbol, side(), palette().color(foregroundRole()),
                                              devicePixelRatioF()));
    }

private:
    int side() const { return fontMetrics().height(); }

    QString m_symbol;
};

// The chevron placed before each named crumb; its caption font sets its size through side().
QWidget* separator(QWidget* parent) {
    auto* chevron = new SymbolLabel(QStringLiteral("chevron.compact.right"), parent);
    chevron->setFont(TextStyle::monospaced(TextStyle::caption));
    ColorRole::setTertiary(chevron);
    return chevron;
}

// The breadcrumb area as one element whose value is the shown path.
class CrumbAreaAccessible : public QAccessibleWidget {
public:
    CrumbAreaAccessible(QWidget* area, std::function<QString()> value)
        : QAccessibleWidget(area, QAccessible::Grouping)
        , m_value(std::move(value)) {}

    QString text(QAccessible::Text type) const override {
        // Only the value is computed on request; the name, role and other texts come from the
        // widget as usual.
        return type == QAccessible::Value ? m_value() : QAccessibleWidget::text(type);
    }

private:
    std::function<QString()> m_value;
};

} // namespace

QVector<QPair<QString, QString>> PathBar::crumbs(const QString& path) {
    QVector<QPair<QString, QString>> result;
    QString prefix;
    // Empty pieces from doubled or trailing slashes are skipped, so "/" alone gives no crumbs and
    // leaves only the root crumb.
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Each crumb's path is rebuilt from the pieces before it, so it never keeps extra slashes:
        // "//a" gives (a, /a).
        prefix += QLatin1Char('/') + piece;
        result.append({piece, prefix});
    }
    return result;
}

QAccessibleInterface* PathBar::accessibleInterface(const QString& className, QObject* object) {
    // Only the scroll area that belongs to a PathBar is taken. For anything else the factory
    // returns null, leaving the object to Qt's own interfaces.
    if (className != QLatin1String("QScrollArea") || !object)
        return nullptr;
    // The parent is checked because buildCrumbArea creates the area with the bar as its parent.
    auto* bar = qobject_cast<PathBar*>(object->parent());
    if (!bar || object != bar->m_crumbArea)
        return nullptr;
    // The lambda reads the path on every query, so the value stays current without rebuilding the
    // interface.
    return new CrumbAreaAccessible(bar->m_crumbArea,
                                   [bar] { return bar->m_browser.currentPath(); });
}

PathBar::PathBar(SFTPBrowser& browser, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser) {
    // The static's one-time initialisation installs the factory once per process, on the first bar
    // that is built.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&PathBar::accessibleInterface), true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    m_parentButton =
        new CircleButton(QStringLiteral("chevron.left"), QStringLiteral("Parent Directory"), this);
    m_parentButton->setObjectName(QStringLiteral("parentDirectory"));
    connect(m_parentButton, &QAbstractButton::clicked, this, [this] { m_browser.goUp(); });
    layout->addWidget(m_parentButton);
    layout->addWidget(buildCrumbArea(), 1);
    layout->addWidget(buildBusyIndicator());

    m_refreshButton =
        new CircleButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    m_refreshButton->setObjectName(QStringLiteral("refresh"));
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { m_browser.refresh(); });
    layout->addWidget(m_refreshButton);

    connect(&m_browser, &SFTPBrowser::currentPathChanged, this, &PathBar::updateCrumbs);
    connect(&m_browser, &SFTPBrowser::isBusyChanged, this, &PathBar::updateBusy);
    connect(&m_browser, &SFTPBrowser::gitInfoChanged, this, &PathBar::updateBadge);
    // Each update runs once, so the bar matches the browser before the browser's first signal.
    updateCrumbs();
    updateBusy();
    updateBadge();
    // Runs after the crumbs and badge exist, so the height covers them.
    fitCrumbArea();
}

QScrollArea* PathBar::buildCrumbArea() {
    m_crumbArea = new QScrollArea(this);
    m_crumbArea->setObjectName(QStringLiteral("currentPath"));
    m_crumbArea->setAccessibleName(QStringLiteral("Current path"));
    m_crumbArea->setFrameShape(QFrame::NoFrame);
    m_crumbArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_crumbArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is resized along with the area; the crumbs scroll only when they need more width
    // than the area has.
    m_crumbArea->setWidgetResizable(true);
    m_crumbArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The viewport draws no background, so the bar's own shows through.
    m_crumbArea->viewport()->setAutoFillBackground(false);
    // Wheel events arrive at the viewport, so the filter is installed there.
    m_crumbArea->viewport()->installEventFilter(this);

    m_crumbRow = new QWidget(m_crumbArea);
    // The row's LayoutRequest events tell eventFilter to refit the area's height.
    m_crumbRow->installEventFilter(this);
    m_crumbLayout = new QHBoxLayout(m_crumbRow);
    m_crumbLayout->setContentsMargins(0, 1, 0, 1);
    m_crumbLayout->setSpacing(4);

    m_rootCrumb = new CrumbButton(new SymbolLabel(QStringLiteral("server.rack")), m_crumbRow);
    m_rootCrumb->setAccessibleName(QStringLiteral("Root directory"));
    connect(m_rootCrumb, &QAbstractButton::clicked, this,
            [this] { m_browser.navigateIfChanged(root); });
    m_crumbLayout->addWidget(m_rootCrumb);

    m_badgeHolder = new QWidget(m_crumbRow);
    auto* badgeLayout = new QHBoxLayout(m_badgeHolder);
    badgeLayout->setContentsMargins(4, 0, 0, 0);
    // Hidden until updateBadge has git info to show.
    m_badgeHolder->hide();
    m_crumbLayout->addWidget(m_badgeHolder);
    // The stretch keeps the crumbs at the left. New crumbs are inserted ahead of the badge holder,
    // so the badge always follows the last crumb.
    m_crumbLayout->addStretch(1);

    m_crumbArea->setWidget(m_crumbRow);
    // setWidget gives the row a background of its own; the crumbs sit on the bar's.
    m_crumbRow->setAutoFillBackground(false);
    return m_crumbArea;
}

QWidget* PathBar::buildBusyIndicator() {
    m_busyHolder = new QWidget(this);
    auto* busyLayout = new QHBoxLayout(m_busyHolder);
    busyLayout->setContentsMargins(2, 0, 2, 0);
    auto* indicator = new QProgressBar(m_busyHolder);
    indicator->setObjectName(QStringLiteral("busyIndicator"));
    // A range of 0 to 0 makes the progress bar an indeterminate busy indicator.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(40, 6);
    busyLayout->addWidget(indicator);
    return m_busyHolder;
}

void PathBar::fitCrumbArea() {
    // A scroll area asks for room for scroll bars it never shows; the bar is as tall as its row.
    m_crumbArea->setFixedHeight(m_crumbRow->sizeHint().height());
}

void PathBar::updateCrumbs() {
    const QString& path = m_browser.currentPath();
    const QVector<QPair<QString, QString>> wanted = crumbs(path);

    // Crumbs are known by their path: those the new path shares stay (with their hover state).
    int kept = 0;
    // Counts the leading crumbs whose paths match. Going from /a/b/c to /a/x keeps /a and replaces
    // /a/b and /a/b/c.
    while (kept < m_crumbs.size() && kept < wanted.size() &&
           m_crumbs[kept].path == wanted[kept].second)
        ++kept;
    // Removed from the end, so the remaining crumbs keep their layout positions; deleting the
    // widgets also takes them out of the layout.
    while (m_crumbs.size() > kept) {
        const Crumb crumb = m_crumbs.takeLast();
        delete crumb.separator;
        delete crumb.button;
    }
    for (int index = kept; index < wanted.size(); ++index) {
        const auto& [name, crumbPath] = wanted[index];
        // One line in the bar, whatever a folder name from the server holds.
        auto* text = new QLabel(LiteralText::oneLine(name));
        text->setTextFormat(Qt::PlainText);
        auto* button = new CrumbButton(text, m_crumbRow);
        button->setAccessibleName(name);
        // The target path is copied into the lambda, so the button still navigates there after the
        // crumb list changes.
        connect(button, &QAbstractButton::clicked, this,
                [this, target = crumbPath] { m_browser.navigateIfChanged(target); });
        QWidget* chevron = separator(m_crumbRow);
        // After the root crumb and the crumbs before this one.
        m_crumbLayout->insertWidget(1 + 2 * index, chevron);
        m_crumbLayout->insertWidget(2 + 2 * index, button);
        m_crumbs.append({crumbPath, chevron, button});
    }

    // Only the last crumb is marked current, or the root crumb when the path is "/". Kept crumbs
    // are marked again because the last one may have changed.
    m_rootCrumb->setCurrent(path == root);
    for (int index = 0; index < m_crumbs.size(); ++index)
        m_crumbs[index].button->setCurrent(index == m_crumbs.size() - 1);
    // Checked here as well because the path can change while the busy state does not.
    m_parentButton->setEnabled(path != root && !m_browser.isBusy());

    // Tells assistive tools about the new path, which CrumbAreaAccessible reports as the value.
    QAccessibleValueChangeEvent changed(m_crumbArea, path);
    QAccessible::updateAccessibility(&changed);
}

void PathBar::updateBusy() {
    const bool busy = m_browser.isBusy();
    // Disabling the row disables every crumb and leaves the current one disabled afterwards.
    m_crumbRow->setEnabled(!busy);
    m_parentButton->setEnabled(m_browser.currentPath() != root && !busy);
    m_refreshButton->setEnabled(!busy);
    m_busyHolder->setVisible(busy);
}

void PathBar::updateBadge() {
    const std::optional<GitRepoInfo>& info = m_browser.gitInfo();
    if (!info) {
        m_badgeHolder->hide();
        return;
    }
    // The badge is created on the first info and updated in place after that. When there is no
    // info, only the holder is hidden, so the badge is kept for later.
    if (!m_badge) {
        m_badge = new GitBadge(*info, m_badgeHolder);
        m_badgeHolder->layout()->addWidget(m_badge);
    } else {
        m_badge->setInfo(*info);
    }
    m_badgeHolder->show();
}

bool PathBar::eventFilter(QObject* watched, QEvent* event) {
    // Refits the height whenever the row's layout changes, such as when crumbs are added or
    // removed.
    if (watched == m_crumbRow && event->type() == QEvent::LayoutRequest)
        fitCrumbArea();
    if (watched == m_crumbArea->viewport() && event->type() == QEvent::Wheel) {
        // The crumbs only scroll sideways; a mouse wheel only turns up and down.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // Only mostly vertical turns are taken; sideways gestures go to the scroll area as usual.
        if (qAbs(delta.y()) > qAbs(delta.x())) {
            QScrollBar* bar = m_crumbArea->horizontalScrollBar();
            // A wheel notch is 120 units. With a step of 20 and 3 lines per notch, one notch down
            // (delta -120) moves the bar 60 to the right.
            bar->setValue(bar->value() -
                          delta.y() * bar->singleStep() * QApplication::wheelScrollLines() / 120);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
