#pragma once

#include "SavedServer.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVector>
#include <optional>

// What the server form enters; the store applies the field rules (trimming, defaults).
struct ServerFields {
    QString label;
    QString host;
    int port = 22;
    QString username;
    ServerTag tag = ServerTag::blue;
    bool rememberPassword = false;
    AuthMethod authMethod = AuthMethod::password;
    QString privateKeyPath;
};

// The saved servers in a SQLite file, kept in memory in list order. Every change is written at
// once; readers are told through serversChanged(). Used on the main thread only.
class ServerStore : public QObject {
    Q_OBJECT

public:
    // The file under the user's data location.
    static QString defaultPath();

    explicit ServerStore(const QString& databasePath = defaultPath(), QObject* parent = nullptr);
    ~ServerStore() override;

    // False when the file could not be opened or migrated; the list is then empty and changes
    // are refused.
    bool isOpen() const { return m_open; }
    const QString& databasePath() const { return m_path; }

    // All records by sortIndex, ascending.
    const QVector<SavedServer>& servers() const { return m_servers; }
    std::optional<SavedServer> server(const QUuid& id) const;

    // One past the highest sortIndex, or 0 for an empty store.
    int nextSortIndex() const;

    // A new record at the end of the list. Returns none when it could not be written.
    std::optional<SavedServer> create(const ServerFields& fields);
    // Rewrites what the form edits; id, dates, lastPath and position stay.
    bool update(const QUuid& id, const ServerFields& fields);
    bool setLastUsed(const QUuid& id, const QDateTime& when);
    bool setLastPath(const QUuid& id, const QString& path);

    // A copy at the end of the list, with its secrets when the source remembers them.
    std::optional<SavedServer> duplicate(const SavedServer& source);
    // Removes the record and its three keychain items.
    bool remove(const SavedServer& record);
    // Moves the rows (positions in the list) before `destination` (a position in the list as it
    // was), then numbers every record 0, 1, 2, … in the new order.
    bool move(const QList<int>& rows, int destination);

signals:
    void serversChanged();

private:
    bool migrate();
    void load();
    // A new row; never replaces one.
    bool insert(const SavedServer& record);
    // Makes `current` into `record`, in the file and in memory.
    bool change(SavedServer& current, const SavedServer& record);
    bool renumber(const QVector<SavedServer>& order);
    SavedServer* find(const QUuid& id);
    void sortAndNotify();

    QString m_path;
    QString m_connectionName;
    bool m_open = false;
    QVector<SavedServer> m_servers;
};
