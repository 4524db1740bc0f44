#pragma once

#include <QAbstractListModel>
#include <QPointer>

class SFTPBrowser;

// The browser's shown entries as a list model for item views; one row per entry, identified by
// its path. Follows the browser's list without recomputing anything per row.
class VisibleEntriesModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        NameRole,
        IsDirectoryRole,
        SizeRole,        // std::optional<quint64>
        PermissionsRole, // std::optional<quint32>
        ModifiedAtRole,  // QDateTime, invalid when absent
        FileRole,        // the RemoteFile
    };

    explicit VisibleEntriesModel(SFTPBrowser* browser, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the entry at `path`, or -1.
    int rowOf(const QString& path) const;

private:
    QPointer<SFTPBrowser> m_browser;
};
