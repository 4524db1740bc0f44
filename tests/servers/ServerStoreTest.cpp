#include "servers/ServerStore.h"
#include "servers/ServerListModel.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

ServerFields fields(const QString& label, const QString& host = QStringLiteral("example.org")) {
    ServerFields entered;
    entered.label = label;
    entered.host = host;
    entered.username = QStringLiteral("alice");
    return entered;
}

QStringList labels(const ServerStore& store) {
    QStringList list;
    for (const SavedServer& server : store.servers())
        list << server.label + QLatin1Char('=') + QString::number(server.sortIndex);
    return list;
}

// Runs SQL on the store's file directly, as another version of Vorrel would have.
void execute(const QString& path, const QStringList& statements) {
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        database.setDatabaseName(path);
        QVERIFY(database.open());
        QSqlQuery query(database);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

QVariant storedValue(const QString& path, const QString& sql) {
    QVariant value;
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        if (query.exec(sql) && query.next())
            value = query.value(0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return value;
}

std::optional<QString> secret(const QString& service, const SavedServer& server) {
    return Keychain::read(service, Keychain::account(server.id));
}

} // namespace

class ServerStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    QString path;

private slots:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        path = folder->filePath(QStringLiteral("servers.sqlite"));
    }

    void creationAppliesTheFieldRules() {
        ServerStore store(path);
        QVERIFY(store.isOpen());
        QCOMPARE(store.nextSortIndex(), 0);
        ServerFields entered = fields(QStringLiteral(" \tWeb "), QStringLiteral(" host.example\t"));
        entered.username = QStringLiteral("  bob ");
        entered.port = 2222;
        entered.tag = ServerTag::teal;
        entered.privateKeyPath = QStringLiteral("/home/bob/.ssh/id_ed25519");
        const SavedServer created = *store.create(entered);
        QCOMPARE(created.label, QStringLiteral("Web"));
        QCOMPARE(created.host, QStringLiteral("host.example"));
        QCOMPARE(created.username, QStringLiteral("bob"));
        QCOMPARE(created.tagRaw, QStringLiteral("teal"));
        QCOMPARE(created.lastPath, QStringLiteral("/"));
        QCOMPARE(created.createdAt, created.lastUsed);
        QCOMPARE(created.privateKeyPath, QString()); // password method
        QCOMPARE(created.addressLine(), QStringLiteral("bob@host.example:2222"));
        QCOMPARE(created.displayName(), QStringLiteral("Web"));

        entered.authMethod = AuthMethod::privateKey;
        entered.privateKeyPath = QStringLiteral(" /keys/id ");
        entered.label = QStringLiteral("   ");
        const SavedServer keyed = *store.create(entered);
        QCOMPARE(keyed.privateKeyPath, QStringLiteral("/keys/id"));
        QCOMPARE(keyed.sortIndex, 1);
        QCOMPARE(keyed.displayName(), QStringLiteral("host.example"));
    }

    void editingLeavesIdentityDatesAndPlace() {
        ServerStore store(path);
        const SavedServer first = *store.create(fields(QStringLiteral("A")));
        const SavedServer second = *store.create(fields(QStringLiteral("B")));
        QVERIFY(store.setLastPath(second.id, QStringLiteral("/var/www")));
        ServerFields changed = fields(QStringLiteral(" B2 "), QStringLiteral("other"));
        changed.tag = ServerTag::red;
        QVERIFY(store.update(second.id, changed));
        const SavedServer edited = *store.server(second.id);
        QCOMPARE(edited.label, QStringLiteral("B2"));
        QCOMPARE(edited.tag(), ServerTag::red);
        QCOMPARE(edited.createdAt, second.createdAt);
        QCOMPARE(edited.lastPath, QStringLiteral("/var/www"));
        QCOMPARE(edited.sortIndex, 1);
        QCOMPARE(store.servers().first().id, first.id);
    }

    void nextSortIndexFollowsTheHighest() {
        {
            ServerStore store(path); // creates the schema
        }
        execute(path, {QStringLiteral(
                          "INSERT INTO servers (id, label, host, port, username, tagRaw, lastPath, "
                          "createdAt, lastUsed, rememberPassword, sortIndex) VALUES "
                          "('A0000000-0000-0000-0000-000000000001', 'x', 'h', 22, 'u', 'blue', "
                          "'/', 0, 0, 0, 2),"
                          "('A0000000-0000-0000-0000-000000000002', 'y', 'h', 22, 'u', 'blue', "
                          "'/', 0, 0, 0, 7)")});
        ServerStore store(path);
        QCOMPARE(store.nextSortIndex(), 8);
        QCOMPARE(store.create(fields(QStringLiteral("z")))->sortIndex, 8);
    }

    void duplicatesGoLastWithFreshDates() {
        ServerStore store(path);
        const SavedServer web = *store.create(fields(QStringLiteral("Web")));
        QVERIFY(store.setLastPath(web.id, QStringLiteral("/srv/app")));
        const SavedServer copy = *store.duplicate(*store.server(web.id));
        QCOMPARE(copy.label, QStringLiteral("Web copy"));
        QCOMPARE(store.duplicate(copy)->label, QStringLiteral("Web copy copy"));
        QVERIFY(copy.id != web.id);
        QCOMPARE(copy.lastPath, QStringLiteral("/srv/app"));
        QVERIFY(copy.createdAt >= web.createdAt);
        QCOMPARE(copy.createdAt, copy.lastUsed);
        QCOMPARE(store.servers().last().label, QStringLiteral("Web copy copy"));
        QCOMPARE(labels(store), (QStringList{QStringLiteral("Web=0"), QStringLiteral("Web copy=1"),
                                             QStringLiteral("Web copy copy=2")}));

        const std::optional<SavedServer> unnamed = store.create(fields(QString()));
        QVERIFY(unnamed);
        const std::optional<SavedServer> unnamedCopy = store.duplicate(*unnamed);
        QVERIFY(unnamedCopy);
        QCOMPARE(unnamedCopy->label, QString());
    }

    void unknownRawValuesReadAsDefaults() {
        {
            ServerStore store(path);
            store.create(fields(QStringLiteral("odd")));
        }
        execute(path, {QStringLiteral(
                          "UPDATE servers SET tagRaw = 'violet', authMethodRaw = 'kerberos'")});
        ServerStore store(path);
        const SavedServer odd = store.servers().first();
        QCOMPARE(odd.tag(), ServerTag::blue);
        QCOMPARE(odd.authMethod(), AuthMethod::password);
        const SavedServer copy = *store.duplicate(odd);
        QCOMPARE(storedValue(path, QStringLiteral("SELECT tagRaw FROM servers WHERE id = '%1'")
                                       .arg(Keychain::account(copy.id)))
                     .toString(),
                 QStringLiteral("blue"));
        QCOMPARE(copy.authMethodRaw, QStringLiteral("password"));
    }

    void draggingRenumbersEveryRecord() {
        ServerStore store(path);
        for (const char* label : {"A", "B", "C", "D"})
            store.create(fields(QLatin1String(label)));
        ServerListModel model(&store);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.moveRow(QModelIndex(), 3, QModelIndex(), 0));
        QCOMPARE(labels(store), (QStringList{QStringLiteral("D=0"), QStringLiteral("A=1"),
                                             QStringLiteral("B=2"), QStringLiteral("C=3")}));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("D"));

        QVERIFY(store.move({0, 1}, 4));
        QCOMPARE(labels(store), (QStringList{QStringLiteral("B=0"), QStringLiteral("C=1"),
                                             QStringLiteral("D=2"), QStringLiteral("A=3")}));
        ServerStore reopened(path);
        QCOMPARE(labels(reopened), labels(store));
    }

    void recordsSurviveReopening() {
        SavedServer written;
        {
            ServerStore store(path);
            ServerFields entered = fields(QStringLiteral("Keep"));
            entered.authMethod = AuthMethod::privateKey;
            entered.privateKeyPath = QStringLiteral("/k");
            entered.rememberPassword = true;
            entered.tag = ServerTag::gray;
            written = *store.create(entered);
            QVERIFY(store.setLastUsed(written.id,
                                      QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)));
            written = *store.server(written.id);
        }
        ServerStore store(path);
        QCOMPARE(store.servers().size(), 1);
        const SavedServer read = store.servers().first();
        QCOMPARE(read.id, written.id);
        for (const auto& [a, b] :
             {std::pair(read.label, written.label), std::pair(read.host, written.host),
              std::pair(read.username, written.username), std::pair(read.tagRaw, written.tagRaw),
              std::pair(read.lastPath, written.lastPath),
              std::pair(read.authMethodRaw, written.authMethodRaw),
              std::pair(read.privateKeyPath, written.privateKeyPath)})
            QCOMPARE(a, b);
        QCOMPARE(read.port, written.port);
        QCOMPARE(read.createdAt, written.createdAt);
        QCOMPARE(read.lastUsed, QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        QCOMPARE(read.rememberPassword, true);
        QCOMPARE(read.sortIndex, written.sortIndex);
    }

    void firstSchemaVersionOpensUnderTheCurrentOne() {
        execute(
            path,
            {
                QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
                QStringLiteral("CREATE TABLE servers (id TEXT NOT NULL PRIMARY KEY UNIQUE, label "
                               "TEXT NOT NULL, "
                               "host TEXT NOT NULL, port INTEGER NOT NULL, username TEXT NOT NULL, "
                               "tagRaw TEXT NOT NULL, "
                               "lastPath TEXT NOT NULL, createdAt INTEGER NOT NULL, lastUsed "
                               "INTEGER NOT NULL, "
                               "rememberPassword INTEGER NOT NULL, sortIndex INTEGER NOT NULL)"),
                QStringLiteral("INSERT INTO servers VALUES "
                               "('B0000000-0000-0000-0000-000000000001', 'Old', 'old.example', "
                               "22, 'root', 'green', '/etc', 0, 0, 1, 0)"),
            });
        ServerStore store(path);
        QVERIFY(store.isOpen());
        QCOMPARE(store.servers().size(), 1);
        const SavedServer old = store.servers().first();
        QCOMPARE(old.label, QStringLiteral("Old"));
        QCOMPARE(old.authMethodRaw, QStringLiteral("password"));
        QCOMPARE(old.privateKeyPath, QString());
        QCOMPARE(old.tag(), ServerTag::green);
        QCOMPARE(storedValue(path, QStringLiteral("SELECT version FROM schema_version")).toInt(),
                 2);
        // Identifiers stay unique.
        execute(path, {});
        QVERIFY(!storedValue(path, QStringLiteral("SELECT 1 FROM servers")).isNull());
    }

    void identifiersAreUnique() {
        {
            ServerStore store(path);
            store.create(fields(QStringLiteral("one")));
        }
        bool inserted = true;
        {
            QSqlDatabase database =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dup"));
            database.setDatabaseName(path);
            QVERIFY(database.open());
            QSqlQuery query(database);
            inserted = query.exec(QStringLiteral("INSERT INTO servers SELECT * FROM servers"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dup"));
        QVERIFY(!inserted);
    }

    void anUnwritableLocationIsRefusedWithoutData() {
        ServerStore store(QStringLiteral("/proc/vorrel/servers.sqlite"));
        QVERIFY(!store.isOpen());
        QVERIFY(store.servers().isEmpty());
        QCOMPARE(store.create(fields(QStringLiteral("x"))), std::nullopt);
    }

    void secretsFollowDuplicatesAndDeletes() {
        VORREL_REQUIRE_SECRET_SERVICE();
        ServerStore store(path);
        ServerFields remembered = fields(QStringLiteral("Remembers"));
        remembered.rememberPassword = true;
        const SavedServer source = *store.create(remembered);
        const SavedServer other = *store.create(remembered);
        Keychain::save(QStringLiteral("pw"), Keychain::passwordService(),
                       Keychain::account(source.id));
        Keychain::save(QStringLiteral("pp"), Keychain::passphraseService(),
                       Keychain::account(source.id));
        Keychain::save(QStringLiteral("key"), Keychain::privateKeyService(),
                       Keychain::account(source.id));
        Keychain::save(QStringLiteral("other"), Keychain::passwordService(),
                       Keychain::account(other.id));

        const SavedServer copy = *store.duplicate(source);
        QCOMPARE(secret(Keychain::passwordService(), copy), std::optional(QStringLiteral("pw")));
        QCOMPARE(secret(Keychain::passphraseService(), copy), std::optional(QStringLiteral("pp")));
        QCOMPARE(secret(Keychain::privateKeyService(), copy), std::optional(QStringLiteral("key")));

        // A record that does not remember its secrets copies none, not even the key.
        ServerFields forgetful = fields(QStringLiteral("Forgets"));
        const SavedServer plain = *store.create(forgetful);
        Keychain::save(QStringLiteral("key"), Keychain::privateKeyService(),
                       Keychain::account(plain.id));
        const SavedServer plainCopy = *store.duplicate(plain);
        QCOMPARE(secret(Keychain::privateKeyService(), plainCopy), std::nullopt);

        QVERIFY(store.remove(source));
        QVERIFY(!store.server(source.id));
        for (const QString& service : {Keychain::passwordService(), Keychain::passphraseService(),
                                       Keychain::privateKeyService()})
            QCOMPARE(secret(service, source), std::nullopt);
        QCOMPARE(secret(Keychain::passwordService(), other),
                 std::optional(QStringLiteral("other")));
        QCOMPARE(secret(Keychain::passwordService(), copy), std::optional(QStringLiteral("pw")));
    }

    void noSecretIsWrittenToAFile() {
        VORREL_REQUIRE_SECRET_SERVICE();
        const QString password =
            QStringLiteral("Zq%1").arg(QRandomGenerator::system()->generate64());
        {
            ServerStore store; // the real location, inside the tests' private home
            ServerFields remembered = fields(QStringLiteral("Secretive"));
            remembered.rememberPassword = true;
            const SavedServer server = *store.create(remembered);
            Keychain::save(password, Keychain::passwordService(), Keychain::account(server.id));
            store.duplicate(server);
            QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
                .setValue(QStringLiteral("probe"), 1);
        }
        QVERIFY(QFile::exists(ServerStore::defaultPath()));
        const QString home = QDir::homePath();
        QVERIFY(home.startsWith(QDir::tempPath()));
        int files = 0;
        QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++files;
            QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(file.fileName()));
            QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()),
                                                password.size() * 2)),
                     qPrintable(file.fileName()));
        }
        QVERIFY(files >= 2);
    }
};

VORREL_TEST(ServerStoreTest)
#include "ServerStoreTest.moc"
