/*
 * Translates symbol names into freedesktop theme icons through one fixed table and produces
 * single-colour pixmaps from them. tinted first looks in the shared pixmap cache. On a miss it
 * renders the theme icon at the right device scale, recolours every drawn pixel, and caches the
 * result under a key built from all its arguments. configureTheme decides once whether the
 * application picks the icon theme itself or only supplies a fallback. matchPalette reapplies that
 * choice for the current palette and empties the cache, so later tinted calls render from the new
 * theme.
 */
#include "widgets/SymbolIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QWindow>

namespace SymbolIcon {

QString iconName(const QString& symbol) {
    static const QHash<QString, QString> table{
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("eject"), QStringLiteral("media-eject")},
        {QStringLiteral("server.rack"), QStringLiteral("network-server")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.compact.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("data-warning")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("view-filter")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("document-new")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort")},
        {QStringLiteral("arrow.up.arrow.down.square"), QStringLiteral("view-sort")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("download")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("cloud-upload")},
        {QStringLiteral("arrow.up.doc"), QStringLiteral("document-send")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("vcs-branch")},
        {QStringLiteral("tray"), QStringLiteral("folder-downloads")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("lock"), QStringLiteral("object-locked")},
        {QStringLiteral("eye"), QStringLiteral("view-visible")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-hidden")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("circle.fill"), QStringLiteral("media-record")},
        {QStringLiteral("textformat"), QStringLiteral("format-text-bold")},
        {QStringLiteral("calendar"), QStringLiteral("view-calendar")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("doc.fill"), QStringLiteral("unknown")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("text-plain")},
        {QStringLiteral("doc.richtext.fill"), QStringLiteral("x-office-document")},
        {QStringLiteral("doc.questionmark"), QStringLiteral("unknown")},
        {QStringLiteral("photo.fill"), QStringLiteral("image-x-generic")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("video-x-generic")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic")},
        {QStringLiteral("terminal.fill"), QStringLiteral("dialog-scripts")},
        {QStringLiteral("key.fill"), QStringLiteral("application-x-pem-key")},
        {QStringLiteral("chevron.left.forward.slash.chevron.right"),
         QStringLiteral("format-text-code")},
        {QStringLiteral("curlybraces"), QStringLiteral("code-context")},
        {QStringLiteral("swift"), QStringLiteral("code-function")},
        {QStringLiteral("chevron.left.slash.chevron.right"), QStringLiteral("text-html")},
    };
    // An unknown symbol yields an empty name, because value returns a default-constructed QString.
    return table.value(symbol);
}

QIcon icon(const QString& symbol) {
    return QIcon::fromTheme(iconName(symbol));
}

namespace {

// Every drawn pixel in `color`, keeping its coverage. A coloured icon (a status icon with a light
// mark on a coloured shape) keeps its light marks, which would otherwise vanish into the shape.
QImage recolored(QImage image, const QColor& color) {
    // Non-premultiplied ARGB32 lets each pixel be read as one QRgb and written back with its own
    // alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);
    bool colourful = false;
    // First pass: the image counts as colourful as soon as one mostly opaque pixel (alpha above
    // 128) has a saturation above 0.35, and the outer condition then stops scanning the remaining
    // rows.
    for (int y = 0; y < image.height() && !colourful; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 128 && QColor(line[x]).hsvSaturationF() > 0.35) {
                colourful = true;
                break;
            }
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // Only in a colourful icon are bright pixels (grey level above 200) taken as marks and
            // kept white; in a monochrome glyph every drawn pixel takes the tint.
            const bool mark = colourful && qGray(line[x]) > 200;
            const QColor target = mark ? QColor(Qt::white) : color;
            // Coverage is scaled by the tint's own alpha: a pixel of alpha 200 under a tint of
            // alpha 128 ends at 200 × 128 / 255 = 100.
            line[x] =
                qRgba(target.red(), target.green(), target.blue(), alpha * color.alpha() / 255);
        }
    }
    return image;
}

} // namespace

QPixmap tinted(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio) {
    // Rows of a large table draw the same few symbols over and over.
    const QString key = QStringLiteral("vorrel-symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(size)
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Through a window of that scale the theme picks the glyph drawn for the logical size and
    // renders it sharper, instead of a larger full-colour variant.
    QWindow* window = nullptr;
    // The first top-level window whose ratio matches is used; there may be none.
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        if (qFuzzyCompare(candidate->devicePixelRatio(), devicePixelRatio)) {
            window = candidate;
            break;
        }
    }
    // Without a matching window, or at a ratio of 1 or below, the icon is asked for the size in
    // device pixels: size 16 at ratio 1.5 asks for 24 × 24.
    pixmap = window && devicePixelRatio > 1.0
                 ? icon(symbol).pixmap(window, QSize(size, size))
                 : icon(symbol).pixmap(QSize(size, size) * devicePixelRatio);
    pixmap = QPixmap::fromImage(recolored(pixmap.toImage(), color));
    // With this ratio the pixmap draws at size logical units rather than at its pixel size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

namespace {

// Written only by configureTheme: true when this application sets the theme name itself rather
// than only a fallback. matchPalette reads it, so configureTheme has to run first.
bool ownsTheme = false;

QString breezeFor(const QPalette& palette) {
    // A window colour with lightness below 128 of 255 counts as dark; lightness 40, for example,
    // selects breeze-dark.
    return palette.color(QPalette::Window).lightness() < 128 ? QStringLiteral("breeze-dark")
                                                             : QStringLiteral("breeze");
}

} // namespace

void configureTheme() {
    // Appended to the existing search paths rather than replacing them.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << QStringLiteral("/usr/share/icons"));
    // No theme name, the bare hicolor theme, or the offscreen platform all count as having no
    // desktop theme.
    ownsTheme = QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor") ||
                QGuiApplication::platformName() == QLatin1String("offscreen");
    if (ownsTheme)
        QIcon::setThemeName(breezeFor(QGuiApplication::palette()));
    else
        QIcon::setFallbackThemeName(breezeFor(QGuiApplication::palette()));
}

void matchPalette() {
    // The desktop's own theme follows its colours by itself; Breeze needs its dark variant.
    if (ownsTheme)
        QIcon::setThemeName(breezeFor(QGuiApplication::palette()));
    else
        QIcon::setFallbackThemeName(breezeFor(QGuiApplication::palette()));
    // Cached tinted pixmaps were drawn from the old theme's glyphs, and their key does not name
    // the theme, so they are dropped; this clears every other entry of the shared pixmap cache
    // too.
    QPixmapCache::clear();
}

} // namespace SymbolIcon
