#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QVector>

class Transfer;
class TransferManager;

// The manager's transfers in queue order, one row each, for the transfers panel. Rows come as
// transfers are queued and go when finished ones are cleared; a row changes with its transfer's
// state and byte counts.
class TransferListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TransferRole = Qt::UserRole + 1, // Transfer*
        IdRole,                          // QUuid
        NameRole,
        DirectionRole,      // Transfer::Direction
        StateRole,          // Transfer::State
        FailureMessageRole, // QString, invalid unless failed
        BytesCompletedRole, // qint64
        BytesTotalRole,     // qint64, 0 while unknown
        FractionRole,       // double from 0 to 1, invalid while the size is unknown
    };

    explicit TransferListModel(TransferManager* manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the transfer, or -1.
    int rowOf(const Transfer* transfer) const;

private:
    void watch(Transfer* transfer);
    void insert(Transfer* transfer);
    void removeCleared();
    void rowChanged(const Transfer* transfer, const QVector<int>& roles);

    QPointer<TransferManager> m_manager;
    // The rows as last announced to views: the manager's list changes before its signal, and
    // rows may only change between the begin and end calls.
    QVector<Transfer*> m_rows;
    // Progress comes for one row at a time; remembering it spares a search per report.
    mutable int m_lastRow = -1;
};
