/*
 * Draws a small capsule that shows a git repository's branch, or "detached", and its short commit
 * hash, in one tint on the default branch and another elsewhere. setInfo stores new repository
 * facts, then refreshes the tooltip, size and painting and notifies assistive technology. An
 * accessibility factory, installed once, reports the branch and hash as the element's value. A
 * setting kept in QSettings adds a checkmark and a stronger fill on the default branch, and
 * setDifferentiateWithoutColor writes it and repaints every badge. sizeHint and paintEvent use the
 * same padding, spacing, fonts and symbol size, so the drawn content fits the hinted size.
 */
#include "GitBadge.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QSettings>
#include <QToolTip>

namespace {

// Names of up to 28 characters show whole. Longer ones keep their first 14 and last 13 characters
// around an ellipsis: 14 + 1 + 13 = 28, so a shortened name is never longer than the limit.
constexpr int longestName = 28;
constexpr int nameHead = 14;
constexpr int nameTail = 13;
constexpr int paddingX = 8;
constexpr int paddingY = 3;
constexpr int spacing = 5;
// A marked badge, on the default branch with the setting on, gets twice the fill opacity of a
// plain one.
constexpr qreal markedFill = 0.28;
constexpr qreal plainFill = 0.14;
constexpr qreal borderOpacity = 0.28;
constexpr qreal hashOpacity = 0.7;

const QString settingKey = QStringLiteral("accessibility/differentiateWithoutColor");

// Built anew on each call with the same organisation and application names, so later reads see
// what setDifferentiateWithoutColor wrote.
QSettings settings() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"));
}

// One element for assistive technology: the label and the facts as a value.
class GitBadgeAccessible : public QAccessibleWidget {
public:
    explicit GitBadgeAccessible(GitBadge* badge)
        : QAccessibleWidget(badge, QAccessible::StaticText) {}

    // Only the value is overridden; the name and other texts come from the widget as usual.
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value)
            return static_cast<const GitBadge*>(widget())->accessibleValue();
        return QAccessibleWidget::text(type);
    }
};

// Returns null for any other class, so Qt goes on to its other factories or its default interface.
QAccessibleInterface* accessibleBadge(const QString& className, QObject* object) {
    if (className == QLatin1String("GitBadge") && object && object->isWidgetType())
        return new GitBadgeAccessible(static_cast<GitBadge*>(object));
    return nullptr;
}

} // namespace

GitBadge::GitBadge(const GitRepoInfo& info, QWidget* parent)
    : QWidget(parent)
    , m_info(info) {
    // A function-local static runs this once per process, when the first badge is built; the comma
    // expression makes the initialiser true.
    [[maybe_unused]] static const bool accessible =
        (QAccessible::installFactory(&accessibleBadge), true);
    setFont(TextStyle::monospaced(TextStyle::caption));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Git repository"));
    refresh();
}

// Equal info changes nothing and sends no accessibility event.
void GitBadge::setInfo(const GitRepoInfo& info) {
    if (m_info == info)
        return;
    m_info = info;
    refresh();
    QAccessibleValueChangeEvent changed(this, accessibleValue());
    QAccessible::updateAccessibility(&changed);
}

// The width depends on the name and hash, so the layout is asked for a new size as well as a
// repaint.
void GitBadge::refresh() {
    setToolTip(toolTipText());
    updateGeometry();
    update();
}

// Both names must be known, so a detached head or an unknown default branch counts as not on the
// default branch.
bool GitBadge::isOnDefaultBranch() const {
    return m_info.branch && m_info.defaultBranch && *m_info.branch == *m_info.defaultBranch;
}

bool GitBadge::isMarked() const {
    return isOnDefaultBranch() && differentiateWithoutColor();
}

QColor GitBadge::tint() const {
    static const QColor defaultBranch = QColor::fromRgbF(0.2, 0.65, 0.36);
    static const QColor otherBranch = QColor::fromRgbF(0.2, 0.5, 0.95);
    return isOnDefaultBranch() ? defaultBranch : otherBranch;
}

QString GitBadge::symbolName() const {
    return isMarked() ? QStringLiteral("checkmark") : QStringLiteral("arrow.triangle.branch");
}

// For example, a 30-character name shows as its first 14 characters, "…", and its last 13.
QString GitBadge::displayName() const {
    if (!m_info.branch)
        return QStringLiteral("detached");
    // Characters, not UTF-16 units: a name must not be cut inside a surrogate pair.
    const QVector<uint> characters = m_info.branch->toUcs4();
    if (characters.size() <= longestName)
        return *m_info.branch;
    return QString::fromUcs4(characters.constData(), nameHead) + QStringLiteral("…") +
           QString::fromUcs4(characters.constData() + characters.size() - nameTail, nameTail);
}

QString GitBadge::toolTipText() const {
    QString text = m_info.branch ? QStringLiteral("On branch ") + *m_info.branch
                                 : QStringLiteral("Detached HEAD");
    if (m_info.shortHash)
        text += QStringLiteral(" at ") + *m_info.shortHash;
    return text + QStringLiteral(" — ") + m_info.root;
}

// For example, a short hash "ab12" becomes ", commit a b 1 2" after the branch part.
QString GitBadge::accessibleValue() const {
    QString value = m_info.branch ? QStringLiteral("branch ") + *m_info.branch
                                  : QStringLiteral("detached head");
    if (m_info.shortHash) {
        // One character at a time, so that a screen reader spells the hash out.
        QStringList characters;
        for (uint character : m_info.shortHash->toUcs4())
            characters << QString::fromUcs4(&character, 1);
        value += QStringLiteral(", commit ") + characters.join(QLatin1Char(' '));
    }
    return value;
}

// Read on every call, with nothing cached, so each paint uses the latest value.
bool GitBadge::differentiateWithoutColor() {
    return settings().value(settingKey, false).toBool();
}

// Only a repaint is needed, because the size hint does not depend on whether a badge is marked.
void GitBadge::setDifferentiateWithoutColor(bool on) {
    settings().setValue(settingKey, on);
    // Badges already shown follow the setting at once.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* badge = qobject_cast<GitBadge*>(widget))
            badge->update();
}

QFont GitBadge::nameFont() const {
    QFont name = font();
    name.setWeight(QFont::DemiBold);
    return name;
}

// The symbol is as tall as the font's ascent, which keeps it level with the text.
int GitBadge::symbolSize() const {
    return fontMetrics().ascent();
}

// Width is the padding on both sides, the symbol, a gap and the bold name, plus a gap and the hash
// when there is one. Height is the padding plus the tallest of the two fonts and the symbol.
QSize GitBadge::sizeHint() const {
    const QFontMetrics name(nameFont());
    int width = 2 * paddingX + symbolSize() + spacing + name.horizontalAdvance(displayName());
    if (m_info.shortHash)
        width += spacing + fontMetrics().horizontalAdvance(*m_info.shortHash);
    const int height =
        2 * paddingY + std::max({name.height(), fontMetrics().height(), symbolSize()});
    return QSize(width, height);
}

// The white-space:pre style keeps the tooltip on one line, and escaping stops a branch name with
// "<" or "&" from being read as markup.
bool GitBadge::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Escaped and wrapped, the text can only be shown as written.
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("<p style='white-space:pre'>") +
                               toolTip().toHtmlEscaped() + QStringLiteral("</p>"),
                           this);
        return true;
    }
    return QWidget::event(event);
}

void GitBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    const QRectF bounds = rect();
    // A radius of half the height gives the capsule fully round ends.
    const qreal radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorRole::withAlpha(color, isMarked() ? markedFill : plainFill));
    painter.drawRoundedRect(bounds, radius, radius);
    // A 1-pixel border inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorRole::withAlpha(color, borderOpacity), 1));
    // Moving the outline in by half a pixel puts the whole 1-pixel pen inside the widget.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    qreal x = paddingX;
    const int size = symbolSize();
    painter.drawPixmap(QPointF(x, (bounds.height() - size) / 2),
                       SymbolIcon::tinted(symbolName(), size, color, devicePixelRatioF()));
    x += size + spacing;

    const QFont name = nameFont();
    const QString shown = displayName();
    painter.setFont(name);
    painter.setPen(color);
    const qreal nameWidth = QFontMetricsF(name).horizontalAdvance(shown);
    painter.drawText(QRectF(x, 0, nameWidth + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    x += nameWidth + spacing;

    if (m_info.shortHash) {
        painter.setFont(font());
        painter.setPen(ColorRole::withAlpha(color, hashOpacity));
        // The hash gets all the width left after the name, in the regular caption font and a
        // fainter tint.
        painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *m_info.shortHash);
    }
}
