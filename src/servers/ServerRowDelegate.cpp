/*
 * Paints each saved-server row by hand. The style draws only the selection background, and a
 * tag-coloured tile, the name and address lines, and a chevron at the right edge are laid over it.
 * The size hint and the painting use the same fonts and constants, so a row is as tall as the tile
 * or the two text lines, whichever is taller.
 */
#include "ServerRowDelegate.h"

#include "ServerListModel.h"
#include "ServerTag.h"
#include "widgets/ColorRole.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

// Tile side, vertical inset, gap after the tile, and chevron size, in logical pixels.
constexpr int tile = 38;
constexpr int padding = 4;
constexpr int spacing = 12;
constexpr int chevron = 12;

QFont nameFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont addressFont(const QFont& base) {
    return TextStyle::monospaced(TextStyle::caption, QFont::Normal, base);
}

// The tag colour at 16 %, white when selected, with the server symbol on it.
void drawTile(QPainter* painter, const QRectF& tileRect, const QColor& tag, bool selected) {
    QPainterPath rounded;
    rounded.addRoundedRect(tileRect, 9, 9);
    painter->fillPath(rounded, selected ? QColor(Qt::white) : ColorRole::withAlpha(tag, 0.16));
    const int symbol = 20;
    const QPixmap server = SymbolIcon::tinted(QStringLiteral("server.rack"), symbol, tag,
                                              painter->device()->devicePixelRatioF());
    painter->drawPixmap(
        QPointF(tileRect.center().x() - symbol / 2.0, tileRect.center().y() - symbol / 2.0),
        server);
}

// The name and the address, each on one line, centred together in `area`.
void drawTexts(QPainter* painter, const QRect& area, const QModelIndex& index, const QFont& base,
               const QColor& text) {
    const QFont name = nameFont(base);
    const QFont address = addressFont(base);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics addressMetrics(address);
    // Two text lines with 2 pixels between them; y starts half that block above the centre, so the
    // pair sits centred in the area.
    const int block = nameMetrics.height() + 2 + addressMetrics.height();
    int y = area.center().y() - block / 2;
    painter->setFont(name);
    painter->setPen(text);
    painter->drawText(
        QRect(area.left(), y, area.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(ServerListModel::DisplayNameRole).toString(),
                               Qt::ElideRight, area.width()));
    y += nameMetrics.height() + 2;
    painter->setFont(address);
    painter->setPen(ColorRole::secondary(text));
    painter->drawText(
        QRect(area.left(), y, area.width(), addressMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        addressMetrics.elidedText(index.data(ServerListModel::AddressLineRole).toString(),
                                  Qt::ElideRight, area.width()));
}

} // namespace

QSize ServerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = QFontMetrics(nameFont(option.font)).height() + 2 +
                     QFontMetrics(addressFont(option.font)).height();
    // The width is a fixed hint. The height takes the taller of tile and text, e.g. text of 17 + 2
    // + 14 = 33 loses to 38, giving 38 + 8 + 8 = 54.
    return QSize(240, std::max(tile, text) + 2 * padding + 8);
}

void ServerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are cleared so the style paints only the background and selection, not a
    // second copy of the label.
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QColor tag(
        ServerTags::colorName(index.data(ServerListModel::TagRole).value<ServerTag>()));
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text =
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    // Saved and restored so the antialiasing, font and pen set here do not carry over to the next
    // row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(8, padding, -8, -padding);
    const QRectF tileRect(content.left(), content.center().y() - tile / 2.0, tile, tile);
    drawTile(painter, tileRect, tag, selected);
    painter->drawPixmap(QPointF(content.right() - chevron, content.center().y() - chevron / 2.0),
                        SymbolIcon::tinted(QStringLiteral("chevron.right"), chevron,
                                           ColorRole::tertiary(text),
                                           painter->device()->devicePixelRatioF()));
    // The text area runs from 12 pixels after the tile to 8 pixels before the chevron, so long
    // names are elided rather than drawn under it.
    const int textLeft = int(tileRect.right()) + spacing;
    drawTexts(
        painter,
        QRect(textLeft, content.top(), content.right() - chevron - 8 - textLeft, content.height()),
        index, option.font, text);
    painter->restore();
}
