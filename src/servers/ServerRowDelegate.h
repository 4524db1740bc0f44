#pragma once

#include <QStyledItemDelegate>

// Draws a saved server in the launcher's list: a tile in its tag colour with the server symbol,
// its name, its address in a small monospaced line, and a chevron.
class ServerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
