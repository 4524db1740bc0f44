#include "widgets/ColorRole.h"

#include <QEvent>
#include <QWidget>

namespace {

// Each label colour below the primary one is this fraction of the opacity of the one above.
constexpr qreal fainter = 0.6;
constexpr qreal quaternaryOpacity = 0.1;

// Keeps a widget's WindowText at the tertiary colour of the palette it inherits: no palette role
// holds that colour, so it is set again whenever the inherited palette changes.
class TertiaryForeground : public QObject {
public:
    explicit TertiaryForeground(QWidget* widget)
        : QObject(widget) {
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
    static void apply(QWidget* widget) {
        QPalette palette = widget->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::WindowText, ColorRole::tertiary(palette, group));
        widget->setPalette(palette);
    }
};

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
    widget->setForegroundRole(QPalette::PlaceholderText);
}

void setTertiary(QWidget* widget) {
    new TertiaryForeground(widget);
}

} // namespace ColorRole
