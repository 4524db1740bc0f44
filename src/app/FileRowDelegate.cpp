/*
 * Paints each row of the file table and gives its height. paint reads the RemoteFile from the
 * model's FileRole, insets the cell into a rounded row, then draws background, icon, trailing
 * symbol and texts, in that order, inside the padded content area. Whether a row counts as
 * selected comes from the shared FileSelection, checked by path, not from the view's own
 * selection. sizeHint measures with the same fonts and insets as paint, so rows keep one height.
 */
#include "FileRowDelegate.h"

#include "FileSelection.h"
#include "browser/VisibleEntriesModel.h"
#include "service/RemoteFile.h"
#include "widgets/ColorRole.h"
#include "widgets/FileIcon.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Row layout sizes in pixels; sizeHint and paint both read them, so changing one moves the height
// and the drawing together.
constexpr int iconSize = 34;
constexpr int horizontalInset = 8;
constexpr int verticalInset = 1;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int spacing = 12;
constexpr int trailingSymbol = 12;

// Shared by sizeHint and drawTexts, so the measured subtitle height matches the drawn one.
QFont subtitleFont(const QFont& base) {
    return TextStyle::monospaced(TextStyle::caption, QFont::Normal, base);
}

// The accent behind a selected row and a faint fill while hovered, both at once when both hold.
void drawBackground(QPainter* painter, const QRectF& row, const QPalette& palette, bool selected,
                    bool hovering) {
    QPainterPath shape;
    shape.addRoundedRect(row, 7, 7);
    if (selected)
        painter->fillPath(shape, ColorRole::withAlpha(palette.color(QPalette::Highlight), 0.15));
    if (hovering)
        painter->fillPath(shape, ColorRole::withAlpha(palette.color(QPalette::Text), 0.06));
}

// A folder's chevron always (fainter unless hovered), a file's edit symbol only while hovered.
void drawTrailingSymbol(QPainter* painter, const QRectF& content, const RemoteFile& file,
                        const QPalette& palette, bool hovering) {
    if (!file.isDirectory && !hovering)
        return;
    const QString symbol =
        file.isDirectory ? QStringLiteral("chevron.right") : QStringLiteral("square.and.pencil");
    // A folder's chevron sits at 0.4 opacity until hovered; a file reaches here only while
    // hovered, so it is drawn at full opacity.
    painter->setOpacity(file.isDirectory && !hovering ? 0.4 : 1.0);
    painter->drawPixmap(
        QPointF(content.right() - trailingSymbol, content.center().y() - trailingSymbol / 2.0),
        SymbolIcon::tinted(symbol, trailingSymbol,
                           ColorRole::tertiary(palette.color(QPalette::Text)),
                           painter->device()->devicePixelRatioF()));
    // Reset so the texts drawn after this are not faded.
    painter->setOpacity(1.0);
}

// The name on one line, cut in the middle (semibold for a folder), and the subtitle below it,
// centred together in `area`.
void drawTexts(QPainter* painter, const QRectF& area, const RemoteFile& file,
               const QStyleOptionViewItem& option) {
    const int width = int(area.width());
    QFont nameFont = option.font;
    if (file.isDirectory)
        nameFont.setWeight(QFont::DemiBold);
    const QFont secondFont = subtitleFont(option.font);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics secondMetrics(secondFont);
    const QString second = FileRowDelegate::subtitle(file);
    // Height of the text block: the name line, plus 2 and the subtitle line when there is one. For
    // example, 16 and 14 give 32, so y starts 16 above the centre.
    const int block = nameMetrics.height() + (second.isEmpty() ? 0 : 2 + secondMetrics.height());
    qreal y = area.center().y() - block / 2.0;
    const QColor primary = option.palette.color(QPalette::Text);
    painter->setFont(nameFont);
    painter->setPen(primary);
    // One line: a line break in a name from the server is drawn as a space, not as a second line
    // over the subtitle.
    painter->drawText(
        QRectF(area.left(), y, width, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        nameMetrics.elidedText(file.name, Qt::ElideMiddle, width, Qt::TextSingleLine));
    if (second.isEmpty())
        return;
    y += nameMetrics.height() + 2;
    painter->setFont(secondFont);
    painter->setPen(ColorRole::secondary(primary));
    painter->drawText(QRectF(area.left(), y, width, secondMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      secondMetrics.elidedText(second, Qt::ElideRight, width));
}

} // namespace

FileRowDelegate::FileRowDelegate(FileSelection* selection, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_selection(selection) {}

// Parts are, in order, permissions, then "Folder" or a non-empty size, then the modified time;
// absent parts are skipped, so an entry with only a size gets that size with no separator.
QString FileRowDelegate::subtitle(const RemoteFile& file) {
    QStringList parts;
    if (const auto permissions = file.permissionText())
        parts << *permissions;
    if (file.isDirectory)
        parts << QStringLiteral("Folder");
    else if (const auto size = file.sizeText(); size && !size->isEmpty())
        parts << *size;
    if (const auto modified = file.modifiedText())
        parts << *modified;
    return parts.join(QStringLiteral("  ·  "));
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text =
        QFontMetrics(option.font).height() + 2 + QFontMetrics(subtitleFont(option.font)).height();
    // Always counts a subtitle line, even for entries without one. For example, text 16 + 2 + 14 =
    // 32 is below the icon's 34, so the height is 34 + 14 + 2 = 50; the width 320 is only nominal.
    return QSize(320, std::max(iconSize, text) + 2 * verticalPadding + 2 * verticalInset);
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const RemoteFile file = index.data(VisibleEntriesModel::FileRole).value<RemoteFile>();
    // The QPointer reads null once the selection is destroyed, and then no row is drawn as
    // selected.
    const bool selected = m_selection && m_selection->contains(file.path);
    const bool hovering = option.state & QStyle::State_MouseOver;

    // Saved and restored so this row's font, pen and antialiasing don't carry over into later
    // painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row =
        QRectF(option.rect)
            .adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    drawBackground(painter, row, option.palette, selected, hovering);
    const QRectF content =
        row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QRectF icon(content.left(), content.center().y() - iconSize / 2.0, iconSize, iconSize);
    FileIcon::paint(painter, icon, file, option.palette);
    drawTrailingSymbol(painter, content, file, option.palette, hovering);
    const qreal textLeft = icon.right() + spacing;
    drawTexts(painter,
              QRectF(textLeft, content.top(), content.right() - trailingSymbol - 8 - textLeft,
                     content.height()),
              file, option);
    painter->restore();
}
