#include "FileRowDelegate.h"

#include "FileSelection.h"
#include "browser/VisibleEntriesModel.h"
#include "service/RemoteFile.h"
#include "widgets/FileIcon.h"
#include "widgets/Fonts.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int iconSize = 34;
constexpr int horizontalInset = 8;
constexpr int verticalInset = 1;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int spacing = 12;
constexpr int trailingSymbol = 12;

QFont subtitleFont(const QFont& base) {
    return Fonts::monospaced(base.pointSizeF() / QApplication::font().pointSizeF() * 0.85);
}

} // namespace

FileRowDelegate::FileRowDelegate(FileSelection* selection, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_selection(selection) {}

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
    return QSize(320, std::max(iconSize, text) + 2 * verticalPadding + 2 * verticalInset);
}

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const RemoteFile file = index.data(VisibleEntriesModel::FileRole).value<RemoteFile>();
    const bool selected = m_selection && m_selection->contains(file.path);
    const bool hovering = option.state & QStyle::State_MouseOver;
    const QPalette& palette = option.palette;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row =
        QRectF(option.rect)
            .adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    if (selected) {
        QColor accent = palette.color(QPalette::Highlight);
        accent.setAlphaF(0.15);
        QPainterPath shape;
        shape.addRoundedRect(row, 7, 7);
        painter->fillPath(shape, accent);
    }
    if (hovering) {
        QColor primary = palette.color(QPalette::Text);
        primary.setAlphaF(0.06);
        QPainterPath shape;
        shape.addRoundedRect(row, 7, 7);
        painter->fillPath(shape, primary);
    }

    const QRectF content =
        row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const QRectF icon(content.left(), content.center().y() - iconSize / 2.0, iconSize, iconSize);
    FileIcon::paint(painter, icon, file, palette);

    // The trailing symbol: a folder's chevron always (faint unless hovered), a file's edit
    // symbol only while hovered.
    QColor tertiary = palette.color(QPalette::Text);
    tertiary.setAlphaF(0.4);
    const QString symbol =
        file.isDirectory ? QStringLiteral("chevron.right") : QStringLiteral("square.and.pencil");
    if (file.isDirectory || hovering) {
        painter->setOpacity(file.isDirectory && !hovering ? 0.4 : 1.0);
        painter->drawPixmap(
            QPointF(content.right() - trailingSymbol, content.center().y() - trailingSymbol / 2.0),
            SymbolIcon::tinted(symbol, trailingSymbol, tertiary,
                               painter->device()->devicePixelRatioF()));
        painter->setOpacity(1.0);
    }

    const qreal textLeft = icon.right() + spacing;
    const int textWidth = int(content.right() - trailingSymbol - 8 - textLeft);
    QFont nameFont = option.font;
    if (file.isDirectory)
        nameFont.setWeight(QFont::DemiBold);
    const QFont secondFont = subtitleFont(option.font);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics secondMetrics(secondFont);
    const QString second = subtitle(file);
    const int block = nameMetrics.height() + (second.isEmpty() ? 0 : 2 + secondMetrics.height());
    qreal y = content.center().y() - block / 2.0;
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::Text));
    // One line: a line break in a name from the server is drawn as a space, not as a second line
    // over the subtitle.
    painter->drawText(
        QRectF(textLeft, y, textWidth, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        nameMetrics.elidedText(file.name, Qt::ElideMiddle, textWidth, Qt::TextSingleLine));
    if (!second.isEmpty()) {
        y += nameMetrics.height() + 2;
        QColor secondary = palette.color(QPalette::Text);
        secondary.setAlphaF(0.6);
        painter->setFont(secondFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(textLeft, y, textWidth, secondMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          secondMetrics.elidedText(second, Qt::ElideRight, textWidth));
    }
    painter->restore();
}
