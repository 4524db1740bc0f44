#include "widgets/ColorRole.h"

#include <QEvent>
#include <QWidget>

namespace {

// Each label colour below the primary one is this fraction of the opacity of the one above.
constexpr qreal fainter = 0.6;
constexpr qreal quaternaryOpacity = 0.1;

// Keeps a widget's WindowText at a label colour derived from the palette it inherits, set again
// whenever that palette changes (a switch between light and dark). Qt 5's labels draw nothing
// in a foreground role of PlaceholderText, so the colour goes into WindowText.
class DerivedForeground : public QObject {
public:
    using Derive = QColor (*)(const QPalette&, QPalette::ColorGroup);

    DerivedForeground(QWidget* widget, Derive derive)
        : QObject(widget)
        , m_derive(derive) {
        widget->setForegroundRole(QPalette::WindowText);
        widget->installEventFilter(this);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Setting the same colours again sends no further change.
        if (event->type() == QEvent::PaletteChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget) const {
        // Derived from the other roles, never from WindowText itself.
        QPalette palette = widget->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::WindowText, m_derive(palette, group));
        widget->setPalette(palette);
    }

    Derive m_derive;
};

// Ends what an earlier call set up for `widget`.
void removeDerivedForeground(QWidget* widget) {
    const auto earlier =
        widget->findChildren<DerivedForeground*>(QString(), Qt::FindDirectChildrenOnly);
    for (DerivedForeground* filter : earlier)
        delete filter;
}

void replaceForeground(QWidget* widget, DerivedForeground::Derive derive) {
    removeDerivedForeground(widget);
    new DerivedForeground(widget, derive);
}

} // namespace

namespace ColorRole {

QColor withAlpha(QColor color, qreal fraction) {
    color.setAlphaF(color.alphaF() * fraction);
    return color;
}

QColor secondary(const QColor& primary) {
    return withAlpha(primary, fainter);
}

QColor tertiary(const QColor& primary) {
    return withAlpha(secondary(primary), fainter);
}

QColor quaternary(const QColor& primary) {
    return withAlpha(primary, quaternaryOpacity);
}

QColor secondary(const QPalette& palette, QPalette::ColorGroup group) {
    return palette.color(group, QPalette::PlaceholderText);
}

QColor tertiary(const QPalette& palette, QPalette::ColorGroup group) {
    return withAlpha(secondary(palette, group), fainter);
}

QColor quaternary(const QPalette& palette, QPalette::ColorGroup group) {
    return quaternary(palette.color(group, QPalette::WindowText));
}

void setSecondary(QWidget* widget) {
    replaceForeground(widget, [](const QPalette& palette, QPalette::ColorGroup group) {
        return secondary(palette, group);
    });
}

void setPrimary(QWidget* widget) {
    removeDerivedForeground(widget);
    // Back to what the parent's palette says.
    widget->setPalette(QPalette());
}

void setTertiary(QWidget* widget) {
    replaceForeground(widget, [](const QPalette& palette, QPalette::ColorGroup group) {
        return tertiary(palette, group);
    });
}

} // namespace ColorRole
