#include "servers/ServerStore.h"
#include "servers/ServerListModel.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"

#include <QAbstractItemModelTester>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>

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

// A change one running Vorrel makes through its own store.
using Edit = std::function<bool(ServerStore&)>;

const QDateTime laterUse(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);

// The record labelled so in this store's memory: each store below makes one change, so the
// labels it knows are still the ones it read.
SavedServer named(const ServerStore& store, const QString& label) {
    for (const SavedServer& server : store.servers()) {
        if (server.label == label)
            return server;
    }
    return {};
}

// The form as it opens on the record this store knows, with one field changed.
Edit edited(const QString& label, const std::function<void(ServerFields&)>& change) {
    return [=](ServerStore& store) {
        const SavedServer record = named(store, label);
        ServerFields form;
        form.label = record.label;
        form.host = record.host;
        form.port = record.port;
        form.username = record.username;
        form.tag = record.tag();
        form.rememberPassword = record.rememberPassword;
        form.authMethod = record.authMethod();
        form.privateKeyPath = record.privateKeyPath;
        change(form);
        return store.update(record.id, form);
    };
}

Edit renamed(const QString& label, const QString& newLabel) {
    return edited(label, [=](ServerFields& form) { form.label = newLabel; });
}

Edit rehosted(const QString& label, const QString& host) {
    return edited(label, [=](ServerFields& form) { form.host = host; });
}

Edit stamped(const QString& label) {
    return [=](ServerStore& store) { return store.setLastUsed(named(store, label).id, laterUse); };
}

Edit followed(const QString& label, const QString& path) {
    return [=](ServerStore& store) { return store.setLastPath(named(store, label).id, path); };
}

Edit movedLast(const QString& label) {
    return [=](ServerStore& store) {
        return store.move({int(store.servers().indexOf(named(store, label)))},
                          int(store.servers().size()));
    };
}

Edit removed(const QString& label) {
    return [=](ServerStore& store) { return store.remove(named(store, label)); };
}

Edit added(const QString& label) {
    return [=](ServerStore& store) { return store.create(fields(label)).has_value(); };
}

// What the file holds, one line per record in list order; "stamped" when last used at laterUse.
QStringList stored(const QString& path) {
    ServerStore store(path);
    QStringList lines;
    for (const SavedServer& server : store.servers())
        lines << QStringLiteral("%1 %2 %3 %4 #%5")
                     .arg(server.label, server.host, server.lastPath,
                          server.lastUsed == laterUse ? QStringLiteral("stamped")
                                                      : QStringLiteral("-"))
                     .arg(server.sortIndex);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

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

    // Two running Vorrels share the file, each with a store that read it at its start.
    void twoInstancesKeepEachOthersChanges_data() {
        QTest::addColumn<Edit>("here");
        QTest::addColumn<Edit>("there");
        QTest::addColumn<QStringList>("expected");
        const QString web = QStringLiteral("Web");
        const QString db = QStringLiteral("Db");
        const QString shop = QStringLiteral("Shop");
        const QString dbLine = QStringLiteral("Db db.example / - #1");

        QTest::newRow("label, then last use")
            << renamed(web, shop) << stamped(web)
            << QStringList{QStringLiteral("Shop web.example / stamped #0"), dbLine};
        QTest::newRow("last use, then label")
            << stamped(web) << renamed(web, shop)
            << QStringList{QStringLiteral("Shop web.example / stamped #0"), dbLine};
        QTest::newRow("last folder, then last use")
            << followed(web, QStringLiteral("/srv")) << stamped(web)
            << QStringList{QStringLiteral("Web web.example /srv stamped #0"), dbLine};
        QTest::newRow("host, then label, both in the form")
            << rehosted(web, QStringLiteral("shop.example")) << renamed(web, shop)
            << QStringList{QStringLiteral("Shop shop.example / - #0"), dbLine};
        QTest::newRow("move, then label") << movedLast(web) << renamed(web, shop)
                                          << QStringList{QStringLiteral("Db db.example / - #0"),
                                                         QStringLiteral("Shop web.example / - #1")};
        QTest::newRow("label, then move") << renamed(web, shop) << movedLast(web)
                                          << QStringList{QStringLiteral("Db db.example / - #0"),
                                                         QStringLiteral("Shop web.example / - #1")};
        QTest::newRow("removal, then last use of the removed")
            << removed(db) << stamped(db) << QStringList{QStringLiteral("Web web.example / - #0")};
        QTest::newRow("creation, then changes to the others")
            << added(QStringLiteral("Mail")) << movedLast(web)
            << QStringList{QStringLiteral("Db db.example / - #0"),
                           QStringLiteral("Web web.example / - #1"),
                           QStringLiteral("Mail example.org / - #2")};
        QTest::newRow("creation in both")
            << added(QStringLiteral("Mail")) << added(QStringLiteral("Git"))
            << QStringList{QStringLiteral("Web web.example / - #0"), dbLine,
                           QStringLiteral("Mail example.org / - #2"),
                           QStringLiteral("Git example.org / - #3")};
    }
    void twoInstancesKeepEachOthersChanges() {
        QFETCH(Edit, here);
        QFETCH(Edit, there);
        QFETCH(QStringList, expected);
        {
            ServerStore store(path);
            for (const QString& label : {QStringLiteral("Web"), QStringLiteral("Db")})
                QVERIFY(store.create(fields(label, label.toLower() + QStringLiteral(".example"))));
        }
        ServerStore first(path);
        ServerStore second(path);
        QCOMPARE(second.servers().size(), 2);
        QVERIFY(here(first));
        QVERIFY(there(second));
        QCOMPARE(stored(path), expected);
    }

    void aWriteWaitsWhileAnotherInstanceHoldsTheFile() {
        ServerStore store(path);
        const SavedServer web = *store.create(fields(QStringLiteral("Web")));
        // Another Vorrel in the middle of a write: the file is locked until it commits.
        QSemaphore locked;
        const std::unique_ptr<QThread> other(QThread::create([&] {
            {
                QSqlDatabase database =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                database.setDatabaseName(path);
                database.open();
                QSqlQuery query(database);
                query.exec(QStringLiteral("BEGIN IMMEDIATE"));
                query.exec(QStringLiteral("UPDATE servers SET label = 'Shop'"));
                locked.release();
                QThread::msleep(300); // long enough for the write below to find the lock
                query.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }));
        other->start();
        locked.acquire();
        QVERIFY(store.setLastUsed(web.id, laterUse));
        QVERIFY(other->wait());
        QCOMPARE(stored(path), QStringList{QStringLiteral("Shop example.org / stamped #0")});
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
