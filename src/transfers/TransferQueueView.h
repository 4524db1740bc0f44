#pragma once

#include "TransferRowView.h"

#include <QWidget>

class ContentUnavailableView;
class QAbstractItemModel;
class QLayout;
class QListView;
class QPushButton;
class QStackedWidget;
class TransferListModel;
class TransferManager;

// The transfers panel shown in the browser window's popover: the queue, newest on top, with
// progress, cancel and retry, and "Clear Finished". Follows the queue by itself.
class TransferQueueView : public QWidget {
    Q_OBJECT

public:
    explicit TransferQueueView(TransferManager& manager, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(360, 380); }

    QListView* listView() const { return m_list; }
    QPushButton* clearFinishedButton() const { return m_clear; }
    ContentUnavailableView* emptyView() const { return m_empty; }
    // How the row at `row` of the list (0 at the top) is laid out now.
    TransferRowView::Layout rowLayout(int row) const;

private:
    QLayout* buildHeader();
    void setUpList();
    void updateContent();
    void statesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                       const QVector<int>& roles);
    void updateClearFinished();

    TransferManager& m_manager;
    TransferListModel* m_model;
    // The model's rows newest first.
    QAbstractItemModel* m_rows;
    TransferRowView* m_rowView;
    QPushButton* m_clear;
    QStackedWidget* m_stack;
    ContentUnavailableView* m_empty;
    QListView* m_list;
};
