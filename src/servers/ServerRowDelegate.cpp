#include "ServerRowDelegate.h"

#include "ServerListModel.h"
#include "ServerTag.h"
#include "widgets/Fonts.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int tile = 38;
constexpr int padding = 4;
constexpr int spacing = 12;

QFont nameFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont addressFont(const QFont& base) {
    return Fonts::monospaced(base.pointSizeF() / QApplication::font().pointSizeF() * 0.85);
}

} // namespace

QSize ServerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = QFontMetrics(nameFont(option.font)).height() + 2 +
                     QFontMetrics(addressFont(option.font)).height();
    return QSize(240, std::max(tile, text) + 2 * padding + 8);
}

void ServerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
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
    QColor secondary = text;
    secondary.setAlphaF(0.65);
    QColor tertiary = text;
    tertiary.setAlphaF(0.4);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(8, padding, -8, -padding);

    // The tile: the tag colour at 16 %, white when selected, with the server symbol on it.
    const QRectF tileRect(content.left(), content.center().y() - tile / 2.0, tile, tile);
    QColor fill = tag;
    fill.setAlphaF(0.16);
    QPainterPath rounded;
    rounded.addRoundedRect(tileRect, 9, 9);
    painter->fillPath(rounded, selected ? QColor(Qt::white) : fill);
    const int symbol = 20;
    const QPixmap server = SymbolIcon::tinted(QStringLiteral("server.rack"), symbol, tag,
                                              painter->device()->devicePixelRatioF());
    painter->drawPixmap(
        QPointF(tileRect.center().x() - symbol / 2.0, tileRect.center().y() - symbol / 2.0),
        server);

    // The chevron at the trailing edge.
    const int chevron = 12;
    const QPixmap next = SymbolIcon::tinted(QStringLiteral("chevron.right"), chevron, tertiary,
                                            painter->device()->devicePixelRatioF());
    painter->drawPixmap(QPointF(content.right() - chevron, content.center().y() - chevron / 2.0),
                        next);

    // Name and address, each on one line.
    const int textLeft = int(tileRect.right()) + spacing;
    const int textWidth = content.right() - chevron - 8 - textLeft;
    const QFont name = nameFont(option.font);
    const QFont address = addressFont(option.font);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics addressMetrics(address);
    const int block = nameMetrics.height() + 2 + addressMetrics.height();
    int y = content.center().y() - block / 2;
    painter->setFont(name);
    painter->setPen(text);
    painter->drawText(
        QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(index.data(ServerListModel::DisplayNameRole).toString(),
                               Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 2;
    painter->setFont(address);
    painter->setPen(secondary);
    painter->drawText(
        QRect(textLeft, y, textWidth, addressMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        addressMetrics.elidedText(index.data(ServerListModel::AddressLineRole).toString(),
                                  Qt::ElideRight, textWidth));
    painter->restore();
}
