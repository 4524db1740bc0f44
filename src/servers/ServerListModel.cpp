/*
 * Exposes the store's saved servers as a flat list model, reading each row straight from the
 * store's list so row numbers follow its order. Any change in the store resets the whole model. A
 * drag-move is handed to the store, whose change signal then refreshes the views.
 */
#include "ServerListModel.h"

#include "ServerStore.h"

ServerListModel::ServerListModel(ServerStore* store, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store) {
    // A reset rather than finer-grained signals: every store change, a move included, re-reads all
    // rows.
    QObject::connect(store, &ServerStore::serversChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int ServerListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children, and a store that has been destroyed yields no rows.
    if (parent.isValid() || !m_store)
        return 0;
    return m_store->servers().size();
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_store)
        return {};
    const SavedServer& server = m_store->servers().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return server.displayName();
    case IdRole:
        return server.id;
    case AddressLineRole:
        return server.addressLine();
    case TagRole:
        return QVariant::fromValue(server.tag());
    case ServerRole:
        return QVariant::fromValue(server);
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {{Qt::DisplayRole, "display"},     {IdRole, "id"},   {DisplayNameRole, "displayName"},
            {AddressLineRole, "addressLine"}, {TagRole, "tag"}, {ServerRole, "server"}};
}

// Rows are dragged to reorder; a drop lands between rows, never on one.
Qt::ItemFlags ServerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

Qt::DropActions ServerListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool ServerListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                               const QModelIndex& destinationParent, int destinationChild) {
    // Turns the contiguous span into row numbers, e.g. sourceRow 2 and count 3 give 2, 3 and 4;
    // destinationChild is the row they land before, counted before the move.
    if (sourceParent.isValid() || destinationParent.isValid() || !m_store || count <= 0)
        return false;
    QList<int> rows;
    for (int row = sourceRow; row < sourceRow + count; ++row)
        rows << row;
    return m_store->move(rows, destinationChild);
}
