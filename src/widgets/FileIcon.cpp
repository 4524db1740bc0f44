/*
 * Maps a remote entry to a kind, by its directory flag first and then by its lower-cased extension
 * through a table built once from the descriptions array, and maps each kind to a symbol name and
 * a colour. paint combines these: it fills a rounded square with the kind's colour at low opacity
 * and draws the tinted symbol over it, snapped to device pixels. FileIconView wraps that painting
 * in a fixed-size widget that repaints when its file is replaced.
 */
#include "widgets/FileIcon.h"

#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <iterator>

namespace {

struct Description {
    FileIcon::Kind kind;
    const char* symbol;
    // Empty for the two kinds whose colour comes from the palette.
    const char* color;
    // Lower case, separated by spaces.
    const char* extensions;
};

using Kind = FileIcon::Kind;

// Both describe and the extension table read this array, and describe falls back to its last
// entry, so Kind::other has to stay last.
const Description descriptions[] = {
    {Kind::folder, "folder.fill", "", ""},
    {Kind::swift, "swift", "#FF9500", "swift"},
    {Kind::sourceCode, "chevron.left.forward.slash.chevron.right", "#32ADE6",
     "js jsx ts tsx py rb go rs c cpp cc h hpp java kt php cs m"},
    {Kind::data, "curlybraces", "#AF52DE", "json yml yaml toml ini env xml plist lock"},
    {Kind::web, "chevron.left.slash.chevron.right", "#FF2D55", "html htm css scss svg vue"},
    {Kind::text, "doc.text.fill", "#007AFF", "md markdown txt rtf doc docx"},
    {Kind::image, "photo.fill", "#30B0C7", "png jpg jpeg gif webp heic bmp tiff ico"},
    {Kind::media, "play.rectangle.fill", "#5856D6", "mp4 mov avi mkv webm mp3 wav flac aac"},
    {Kind::archive, "shippingbox.fill", "#A2845E", "zip tar gz tgz bz2 7z rar xz"},
    {Kind::pdf, "doc.richtext.fill", "#FF3B30", "pdf"},
    {Kind::shellScript, "terminal.fill", "#34C759", "sh bash zsh fish command"},
    {Kind::key, "key.fill", "#FFCC00", "pem key crt cert cer p12 asc gpg"},
    {Kind::other, "doc.fill", "", ""},
};

const Description& describe(Kind kind) {
    for (const Description& description : descriptions) {
        if (description.kind == kind)
            return description;
    }
    // Reached only for a kind with no row; the last row, other, is the default.
    return descriptions[std::size(descriptions) - 1];
}

const QHash<QString, Kind>& kindsByExtension() {
    // Built on the first call only; if two rows listed the same extension, the later row would win
    // because insert replaces.
    static const QHash<QString, Kind> table = [] {
        QHash<QString, Kind> result;
        for (const Description& description : descriptions) {
            const QStringList extensions = QString::fromLatin1(description.extensions)
                                               .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& extension : extensions)
                result.insert(extension, description.kind);
        }
        return result;
    }();
    return table;
}

} // namespace

FileIcon::Kind FileIcon::kind(const RemoteFile& file) {
    // Checked before the extension, so a folder named "backup.zip" is still a folder.
    if (file.isDirectory)
        return Kind::folder;
    // Lower-cased to match the table, so "Main.CPP" finds "cpp" and gives sourceCode; an unlisted
    // extension gives other.
    return kindsByExtension().value(file.pathExtension().toLower(), Kind::other);
}

QString FileIcon::symbolName(Kind kind) {
    return QLatin1String(describe(kind).symbol);
}

QColor FileIcon::color(Kind kind, const QPalette& palette) {
    switch (kind) {
    case Kind::folder:
        return palette.color(QPalette::Highlight);
    case Kind::other:
        return ColorRole::secondary(palette);
    default:
        return QColor(QLatin1String(describe(kind).color));
    }
}

void FileIcon::paint(QPainter* painter, const QRectF& rect, const RemoteFile& file,
                     const QPalette& palette) {
    const Kind fileKind = kind(file);
    const QColor tint = color(fileKind, palette);
    // The badge is the largest square centred in rect: a 40×30 rect gives side 30, placed 5 units
    // in from the left.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);

    // save and restore keep the render hints set here from leaking into the caller's painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(square, cornerRadius(side), cornerRadius(side));
    painter->fillPath(rounded, ColorRole::withAlpha(tint, 0.16));

    // The symbol is drawn from a pixmap of whole device pixels at a whole-pixel position, so the
    // thin lines of the theme's glyphs stay sharp instead of being resampled.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Example: side 32 at ratio 2 asks for qRound(14.72 × 2) = 29 device pixels, shown 14.5 units
    // wide; with the square at 0, the corner x is round((16 − 7.25) × 2) / 2 = 9. The minimum of 1
    // keeps a tiny rect from asking for an empty pixmap.
    const int pixels = std::max(1, qRound(symbolSize(side) * ratio));
    // The ratio argument is left at 1, so the pixmap's size is already in device pixels, and
    // dividing by ratio below turns it into logical units.
    const QPixmap glyph = SymbolIcon::tinted(symbolName(fileKind), pixels, tint);
    const QSizeF shown = QSizeF(glyph.size()) / ratio;
    const QPointF corner(std::round((square.center().x() - shown.width() / 2) * ratio) / ratio,
                         std::round((square.center().y() - shown.height() / 2) * ratio) / ratio);
    painter->drawPixmap(QRectF(corner, shown), glyph, QRectF(glyph.rect()));
    painter->restore();
}

FileIconView::FileIconView(const RemoteFile& file, int size, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
    , m_size(size) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void FileIconView::setFile(const RemoteFile& file) {
    m_file = file;
    update();
}

QSize FileIconView::sizeHint() const {
    return QSize(m_size, m_size);
}

void FileIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FileIcon::paint(&painter, QRectF(rect()), m_file, palette());
}
