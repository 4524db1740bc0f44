/*
 * Keeps the saved servers in a SQLite file and mirrors them in memory in sortIndex order. The
 * constructor opens a connection named for this instance, runs the schema migrations in one
 * transaction and loads the rows. Each later change writes to the file first, updates the
 * in-memory list only when the write succeeds, and then emits serversChanged. Edits write only the
 * columns that differ, new rows take the next sortIndex read from the file, and reordering
 * rewrites sortIndex for every row in one transaction. Secrets live in the keychain under each
 * server's id; they are copied on duplicate and removed on delete.
 */
#include "ServerStore.h"

#include "service/RemotePath.h"
#include "trust/Keychain.h"
#include "trust/KeychainError.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>

namespace {

// Each step takes the schema from the version before it to its own.
const QVector<QStringList> migrations{
    {
        QStringLiteral("CREATE TABLE servers ("
                       " id TEXT NOT NULL PRIMARY KEY UNIQUE,"
                       " label TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " port INTEGER NOT NULL,"
                       " username TEXT NOT NULL,"
                       " tagRaw TEXT NOT NULL,"
                       " lastPath TEXT NOT NULL,"
                       " createdAt INTEGER NOT NULL,"
                       " lastUsed INTEGER NOT NULL,"
                       " rememberPassword INTEGER NOT NULL,"
                       " sortIndex INTEGER NOT NULL)"),
    },
    {
        QStringLiteral(
            "ALTER TABLE servers ADD COLUMN authMethodRaw TEXT NOT NULL DEFAULT 'password'"),
        QStringLiteral("ALTER TABLE servers ADD COLUMN privateKeyPath TEXT NOT NULL DEFAULT ''"),
    },
};

// In the order of values() below and of the reads in load().
const QString columns = QStringLiteral(
    "id, label, host, port, username, tagRaw, lastPath, createdAt, lastUsed, rememberPassword, "
    "authMethodRaw, privateKeyPath, sortIndex");
// Split on ", " so that column i of values() and of the SELECT pairs with columnNames[i], which
// change() uses to name only the differing columns.
const QStringList columnNames = columns.split(QStringLiteral(", "));

// Gives each store its own connection name, since Qt keys connections by name and two stores would
// otherwise share one handle.
int connectionCounter = 0;

// Another Vorrel on the same file may hold its lock for a moment: a write waits for it.
const QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");

// A null QString binds as SQL NULL; stored texts are never NULL.
QString text(const QString& value) {
    // Null input becomes a non-null empty string, so the NOT NULL text columns receive '' instead
    // of rejecting the row.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

QString uuidText(const QUuid& id) {
    // Every id written or matched in SQL goes through this one form, uppercase without braces, so
    // "WHERE id = ?" finds the rows written earlier.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// What each column stores for the record.
QVariantList values(const SavedServer& record) {
    return {uuidText(record.id),
            text(record.label),
            text(record.host),
            record.port,
            text(record.username),
            text(record.tagRaw),
            text(record.lastPath),
            record.createdAt.toMSecsSinceEpoch(),
            record.lastUsed.toMSecsSinceEpoch(),
            record.rememberPassword,
            text(record.authMethodRaw),
            text(record.privateKeyPath),
            record.sortIndex};
}

void bind(QSqlQuery& query, const QVariantList& values) {
    for (const QVariant& value : values)
        query.addBindValue(value);
}

// password, passphrase, private key: the order in which a duplicate copies them.
QStringList secretServiceList() {
    return {Keychain::passwordService(), Keychain::passphraseService(),
            Keychain::privateKeyService()};
}

} // namespace

QString ServerStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lumet/Vorrel/servers.sqlite");
}

ServerStore::ServerStore(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , m_path(databasePath)
    , m_connectionName(QStringLiteral("vorrel-servers-%1").arg(++connectionCounter)) {
    // The folder is created first, since SQLite creates the file but not missing directories.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    database.setDatabaseName(m_path);
    database.setConnectOptions(connectOptions);
    // If the file cannot be opened, no migration or load runs and no rows are loaded.
    if (!database.open())
        return;
    QSqlQuery(database).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Rows are read only once the schema has reached the current version, so load() can count on
    // every column in columns.
    m_open = migrate();
    if (m_open)
        load();
}

ServerStore::~ServerStore() {
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool ServerStore::migrate() {
    QSqlDatabase database = QSqlDatabase::database(m_connectionName);
    QSqlQuery query(database);
    if (!database.transaction())
        return false;
    bool ok = query.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    int version = 0;
    // A fresh file has an empty schema_version table: a row with version 0 is inserted, and every
    // step then runs.
    if (ok && query.exec(QStringLiteral("SELECT version FROM schema_version")) && query.next())
        version = query.value(0).toInt();
    else if (ok)
        ok = query.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));

    // Step i raises the schema from version i to i + 1, e.g. a file at version 1 runs only the two
    // ALTER statements and ends at 2.
    for (int step = version; ok && step < migrations.size(); ++step) {
        for (const QString& statement : migrations[step])
            ok = ok && query.exec(statement);
    }
    // The stored version is the number of steps, so a file that is already current skips both the
    // loop and this update.
    if (ok && version < migrations.size()) {
        query.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
        query.addBindValue(migrations.size());
        ok = query.exec();
    }
    // A file from a newer Vorrel is left alone.
    if (version > migrations.size())
        ok = false;
    // A failing statement rolls back all the steps together, leaving the file at its old version.
    if (!ok) {
        database.rollback();
        return false;
    }
    return database.commit();
}

void ServerStore::load() {
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    m_servers.clear();
    // Ordered by sortIndex so m_servers matches the order the list shows; a failed query leaves
    // the list empty.
    if (!query.exec(QStringLiteral("SELECT %1 FROM servers ORDER BY sortIndex ASC").arg(columns)))
        return;
    while (query.next()) {
        SavedServer record;
        // The indices follow the order in columns: 0 is id and 12 is sortIndex.
        record.id = QUuid::fromString(query.value(0).toString());
        record.label = query.value(1).toString();
        record.host = query.value(2).toString();
        record.port = query.value(3).toInt();
        record.username = query.value(4).toString();
        record.tagRaw = query.value(5).toString();
        record.lastPath = query.value(6).toString();
        // Times are stored as milliseconds since the epoch and read back in UTC.
        record.createdAt = QDateTime::fromMSecsSinceEpoch(query.value(7).toLongLong(), Qt::UTC);
        record.lastUsed = QDateTime::fromMSecsSinceEpoch(query.value(8).toLongLong(), Qt::UTC);
        record.rememberPassword = query.value(9).toBool();
        record.authMethodRaw = query.value(10).toString();
        record.privateKeyPath = query.value(11).toString();
        record.sortIndex = query.value(12).toInt();
        m_servers.push_back(record);
    }
}

bool ServerStore::insert(const SavedServer& record) {
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    // One placeholder per column, e.g. 13 columns give twelve "?, " followed by a final "?".
    const QString placeholders =
        QStringLiteral("?, ").repeated(columnNames.size() - 1) + QLatin1Char('?');
    query.prepare(
        QStringLiteral("INSERT INTO servers (%1) VALUES (%2)").arg(columns, placeholders));
    bind(query, values(record));
    return query.exec();
}

bool ServerStore::change(SavedServer& current, const SavedServer& record) {
    // Only the columns this change touches are written: another Vorrel on the same file keeps
    // what it wrote to the others, which this copy in memory may not know of.
    const QVariantList before = values(current);
    const QVariantList after = values(record);
    QStringList assignments;
    QVariantList changed;
    for (int column = 0; column < columnNames.size(); ++column) {
        // update(), setLastUsed() and setLastPath() all start from the current record, so the id
        // never differs and only edited columns appear; e.g. a new lastPath alone gives "UPDATE
        // servers SET lastPath = ? WHERE id = ?".
        if (after[column] != before[column]) {
            assignments << columnNames[column] + QStringLiteral(" = ?");
            changed << after[column];
        }
    }
    if (!assignments.isEmpty()) {
        QSqlQuery query(QSqlDatabase::database(m_connectionName));
        query.prepare(QStringLiteral("UPDATE servers SET %1 WHERE id = ?")
                          .arg(assignments.join(QStringLiteral(", "))));
        // The id is bound last, after the changed values, to fill the WHERE placeholder.
        bind(query, changed << uuidText(record.id));
        if (!query.exec())
            return false;
    }
    // Memory changes only after the write succeeded; when there is nothing to write, the signal is
    // still emitted.
    current = record;
    emit serversChanged();
    return true;
}

// Returns a copy, so the stored record can be changed only through the store's own methods, which
// use find().
std::optional<SavedServer> ServerStore::server(const QUuid& id) const {
    for (const SavedServer& record : m_servers) {
        if (record.id == id)
            return record;
    }
    return std::nullopt;
}

// The pointer points into m_servers and holds only until that vector changes.
SavedServer* ServerStore::find(const QUuid& id) {
    for (SavedServer& record : m_servers) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

void ServerStore::sortAndNotify() {
    std::stable_sort(
        m_servers.begin(), m_servers.end(),
        [](const SavedServer& a, const SavedServer& b) { return a.sortIndex < b.sortIndex; });
    emit serversChanged();
}

int ServerStore::nextSortIndex() const {
    if (!m_open)
        return 0;
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    // Read from the file rather than from memory, so rows another instance added also count; an
    // empty table gives 0, and a highest index of 4 gives 5.
    if (!query.exec(
            QStringLiteral("SELECT sortIndex FROM servers ORDER BY sortIndex DESC LIMIT 1")) ||
        !query.next())
        return 0;
    return query.value(0).toInt() + 1;
}

std::optional<SavedServer> ServerStore::create(const ServerFields& fields) {
    if (!m_open)
        return std::nullopt;
    SavedServer record;
    record.id = QUuid::createUuid();
    record.label = RemotePath::trimmed(fields.label);
    record.host = RemotePath::trimmed(fields.host);
    record.port = fields.port;
    record.username = RemotePath::trimmed(fields.username);
    record.setTag(fields.tag);
    record.lastPath = QStringLiteral("/");
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.lastUsed = record.createdAt;
    record.rememberPassword = fields.rememberPassword;
    record.authMethodRaw = AuthMethods::rawValue(fields.authMethod);
    // The key path is kept only for key authentication; any other method stores an empty path.
    record.privateKeyPath = fields.authMethod == AuthMethod::privateKey
                                ? RemotePath::trimmed(fields.privateKeyPath)
                                : QString();
    record.sortIndex = nextSortIndex();
    // The row is written before it joins the list, so a failed insert leaves memory unchanged.
    if (!insert(record))
        return std::nullopt;
    m_servers.push_back(record);
    sortAndNotify();
    return record;
}

bool ServerStore::update(const QUuid& id, const ServerFields& fields) {
    SavedServer* current = find(id);
    if (!current)
        return false;
    // Starting from the current record carries over the id, lastPath, dates and sortIndex, so only
    // the form's fields change.
    SavedServer record = *current;
    record.label = RemotePath::trimmed(fields.label);
    record.host = RemotePath::trimmed(fields.host);
    record.port = fields.port;
    record.username = RemotePath::trimmed(fields.username);
    record.setTag(fields.tag);
    record.rememberPassword = fields.rememberPassword;
    record.authMethodRaw = AuthMethods::rawValue(fields.authMethod);
    record.privateKeyPath = fields.authMethod == AuthMethod::privateKey
                                ? RemotePath::trimmed(fields.privateKeyPath)
                                : QString();
    return change(*current, record);
}

bool ServerStore::setLastUsed(const QUuid& id, const QDateTime& when) {
    SavedServer* current = find(id);
    if (!current)
        return false;
    SavedServer record = *current;
    record.lastUsed = when;
    return change(*current, record);
}

bool ServerStore::setLastPath(const QUuid& id, const QString& path) {
    SavedServer* current = find(id);
    if (!current)
        return false;
    // An unchanged path writes nothing and emits no signal.
    if (current->lastPath == path)
        return true;
    SavedServer record = *current;
    record.lastPath = path;
    return change(*current, record);
}

std::optional<SavedServer> ServerStore::duplicate(const SavedServer& source) {
    if (!m_open)
        return std::nullopt;
    SavedServer copy;
    copy.id = QUuid::createUuid();
    // An empty label stays empty; otherwise " copy" is appended, e.g. "Web" becomes "Web copy".
    copy.label = source.label.isEmpty() ? QString() : source.label + QStringLiteral(" copy");
    copy.host = source.host;
    copy.port = source.port;
    copy.username = source.username;
    copy.setTag(source.tag());
    copy.createdAt = QDateTime::currentDateTimeUtc();
    copy.lastUsed = copy.createdAt;
    copy.rememberPassword = source.rememberPassword;
    copy.authMethodRaw = AuthMethods::rawValue(source.authMethod());
    copy.privateKeyPath = source.privateKeyPath;
    // The copy goes to the end of the list, not next to its source.
    copy.sortIndex = nextSortIndex();
    copy.lastPath = source.lastPath;
    if (!insert(copy))
        return std::nullopt;
    m_servers.push_back(copy);
    sortAndNotify();

    // An agent server keeps nothing in the keychain, and its copy gets nothing either.
    if (copy.rememberPassword && copy.authMethod() != AuthMethod::agent) {
        for (const QString& service : secretServiceList()) {
            const std::optional<QString> secret =
                Keychain::read(service, Keychain::account(source.id));
            // A secret the source lacks is skipped, and the other services are still tried.
            if (!secret)
                continue;
            try {
                Keychain::save(*secret, service, Keychain::account(copy.id));
            } catch (const KeychainError&) {
                // Best effort: the copy exists without this secret.
            }
        }
    }
    return copy;
}

bool ServerStore::remove(const SavedServer& record) {
    // Keychain entries for all three services are removed, whatever the method or the remember
    // flag.
    for (const QString& service : secretServiceList())
        Keychain::remove(service, Keychain::account(record.id));
    QSqlQuery query(QSqlDatabase::database(m_connectionName));
    query.prepare(QStringLiteral("DELETE FROM servers WHERE id = ?"));
    query.addBindValue(uuidText(record.id));
    if (!m_open || !query.exec())
        return false;
    m_servers.erase(std::remove_if(m_servers.begin(), m_servers.end(),
                                   [&](const SavedServer& s) { return s.id == record.id; }),
                    m_servers.end());
    emit serversChanged();
    return true;
}

bool ServerStore::move(const QList<int>& rows, int destination) {
    QVector<SavedServer> moved;
    QVector<SavedServer> rest;
    int insertAt = destination;
    // Each moved row above the destination moves the insertion point back by one. E.g. with five
    // rows, rows {1, 2} and destination 4, moved is s1, s2 and rest is s0, s3, s4; insertAt
    // becomes 2, giving s0, s3, s1, s2, s4.
    for (int row = 0; row < m_servers.size(); ++row) {
        if (rows.contains(row)) {
            moved.push_back(m_servers[row]);
            if (row < destination)
                --insertAt;
        } else {
            rest.push_back(m_servers[row]);
        }
    }
    // Row numbers outside the list select nothing, and the order is left as it is.
    if (moved.isEmpty())
        return true;
    // Clamped so that a destination past the end appends.
    insertAt = std::clamp(insertAt, 0, int(rest.size()));
    QVector<SavedServer> order = rest.mid(0, insertAt) + moved + rest.mid(insertAt);
    return renumber(order);
}

bool ServerStore::renumber(const QVector<SavedServer>& order) {
    QSqlDatabase database = QSqlDatabase::database(m_connectionName);
    if (!m_open || !database.transaction())
        return false;
    // Each server takes its position as its sortIndex, e.g. order s0, s3, s1 stores 0, 1, 2; this
    // also closes the gaps left by deletions.
    QVector<SavedServer> numbered = order;
    QSqlQuery query(database);
    query.prepare(QStringLiteral("UPDATE servers SET sortIndex = ? WHERE id = ?"));
    for (int index = 0; index < numbered.size(); ++index) {
        numbered[index].sortIndex = index;
        query.addBindValue(index);
        query.addBindValue(uuidText(numbered[index].id));
        // One failing row rolls back the whole renumbering, and the list in memory stays as it
        // was.
        if (!query.exec()) {
            database.rollback();
            return false;
        }
    }
    if (!database.commit())
        return false;
    // m_servers is replaced only after the commit, so memory and file agree.
    m_servers = numbered;
    emit serversChanged();
    return true;
}
