#pragma once

#include <QAbstractListModel>
#include <QPointer>

class ServerStore;

// The saved servers in list order, for the launcher's list. Follows the store as it changes;
// moving rows renumbers every record.
class ServerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        AddressLineRole,
        TagRole,    // ServerTag
        ServerRole, // the SavedServer
    };

    explicit ServerListModel(ServerStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

private:
    QPointer<ServerStore> m_store;
};
