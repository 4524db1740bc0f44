/*
 * Keeps its own copy of the manager's transfer list and changes it only inside the model's begin
 * and end calls: a row appended on transferAdded, runs of rows removed on transfersRemoved, a
 * reset when the manager is destroyed. Each row's transfer is watched so its signals become
 * dataChanged for the roles they affect, always including the fraction. Row lookups for those
 * signals go through a one-entry cache.
 */
#include "TransferListModel.h"

#include "Transfer.h"
#include "TransferManager.h"

#include <QSet>

TransferListModel::TransferListModel(TransferManager* manager, QObject* parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
    , m_rows(manager->transfers()) {
    // Transfers already queued are watched here; later ones are watched in insert.
    for (Transfer* transfer : std::as_const(m_rows))
        watch(transfer);
    QObject::connect(manager, &TransferManager::transferAdded, this, &TransferListModel::insert);
    QObject::connect(manager, &TransferManager::transfersRemoved, this,
                     &TransferListModel::removeCleared);
    // The transfers go with their manager.
    QObject::connect(manager, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_rows.clear();
        m_lastRow = -1;
        endResetModel();
    });
}

int TransferListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_rows.size();
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes of other models, out-of-range rows and child indexes before at() is used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Transfer* transfer = m_rows.at(index.row());
    switch (role) {
    // Display and name give the same text.
    case Qt::DisplayRole:
    case NameRole:
        return transfer->name();
    case TransferRole:
        // The variant holds the pointer itself; the transfer stays owned by its manager.
        return QVariant::fromValue(const_cast<Transfer*>(transfer));
    case IdRole:
        return transfer->id();
    case DirectionRole:
        return QVariant::fromValue(transfer->direction());
    case StateRole:
        return QVariant::fromValue(transfer->state());
    case FailureMessageRole:
        // An absent value becomes an invalid variant, which views read as no value.
        return transfer->failureMessage() ? QVariant(*transfer->failureMessage()) : QVariant();
    case BytesCompletedRole:
        return transfer->bytesCompleted();
    case BytesTotalRole:
        return transfer->bytesTotal();
    case FractionRole:
        return transfer->fraction() ? QVariant(*transfer->fraction()) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> TransferListModel::roleNames() const {
    return {{Qt::DisplayRole, "display"},
            {TransferRole, "transfer"},
            {IdRole, "id"},
            {NameRole, "name"},
            {DirectionRole, "direction"},
            {StateRole, "state"},
            {FailureMessageRole, "failureMessage"},
            {BytesCompletedRole, "bytesCompleted"},
            {BytesTotalRole, "bytesTotal"},
            {FractionRole, "fraction"}};
}

int TransferListModel::rowOf(const Transfer* transfer) const {
    // The range is checked first, because rows may have been removed since the cache was set.
    if (m_lastRow >= 0 && m_lastRow < m_rows.size() && m_rows[m_lastRow] == transfer)
        return m_lastRow;
    // A miss searches the list and caches the result, -1 included.
    m_lastRow = m_rows.indexOf(const_cast<Transfer*>(transfer));
    return m_lastRow;
}

void TransferListModel::watch(Transfer* transfer) {
    // Each lambda has this model as its context, so it stops with the model; removeCleared also
    // disconnects it per row.
    QObject::connect(transfer, &Transfer::stateChanged, this, [this, transfer] {
        rowChanged(transfer, {StateRole, FailureMessageRole, FractionRole});
    });
    QObject::connect(transfer, &Transfer::bytesCompletedChanged, this, [this, transfer] {
        rowChanged(transfer, {BytesCompletedRole, FractionRole});
    });
    QObject::connect(transfer, &Transfer::bytesTotalChanged, this, [this, transfer] {
        rowChanged(transfer, {BytesTotalRole, FractionRole});
    });
}

void TransferListModel::insert(Transfer* transfer) {
    // New transfers always go at the end, matching the manager's append order.
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(transfer);
    endInsertRows();
    // Watched only after the insert, so no dataChanged arrives for a row that views have not been
    // told of.
    watch(transfer);
}

void TransferListModel::removeCleared() {
    // With the manager gone there is no list to compare against.
    if (!m_manager)
        return;
    const QVector<Transfer*>& current = m_manager->transfers();
    // A set makes each membership test cheap instead of a search of the manager's list per row.
    const QSet<Transfer*> kept(current.begin(), current.end());
    // From the end, one run of neighbouring rows at a time, so earlier rows keep their numbers.
    int last = m_rows.size() - 1;
    // Example: rows A B C D with B and C cleared; D is kept, C starts a run that extends to B,
    // rows 1 to 2 are removed in one call, then A is kept.
    while (last >= 0) {
        if (kept.contains(m_rows[last])) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.contains(m_rows[first - 1]))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = first; row <= last; ++row)
            QObject::disconnect(m_rows[row], nullptr, this, nullptr);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Row numbers may have shifted, so the cache is dropped.
    m_lastRow = -1;
}

void TransferListModel::rowChanged(const Transfer* transfer, const QVector<int>& roles) {
    const int row = rowOf(transfer);
    // A transfer no longer in the rows is ignored.
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, roles);
}
