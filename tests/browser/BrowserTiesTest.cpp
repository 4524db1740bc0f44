/*
 * Exercises how SFTPBrowser ties into a ServerStore and its helpers, against a real test SFTP
 * server whose folders live on local disk. Each test gets a fresh remote folder, its own SQLite
 * store file and a browser wired to that store. The tests cover several ties: a saved server's
 * last folder and last-used stamp, the git badge for working copies, what a disconnect clears, and
 * the re-list after uploads. Asynchronous browser calls are driven to completion with await, while
 * late git probes are waited for with QTRY_ macros or short fixed waits.
 */
#include "browser/SFTPBrowser.h"
#include "editor/PreviewDirectory.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class BrowserTiesTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Holds one database file per test and the local target folder for downloads.
    QTemporaryDir local;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<SFTPBrowser> browser;
    // Remote folder made fresh for each test in init; every path a test builds hangs below it.
    QString folder;

    // Joins a relative name below the test folder, so at("a/b") is folder + "/a/b".
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Creates a saved server pointing at the test server, then records its last path. The record
    // is read back from the store because the one returned by create does not yet carry that path.
    SavedServer saved(const QString& lastPath, AuthMethod method = AuthMethod::password) {
        ServerFields fields;
        fields.label = QStringLiteral("Test");
        fields.host = server.host();
        fields.port = server.port();
        fields.username = TestServer::userName();
        fields.authMethod = method;
        const SavedServer record = *store->create(fields);
        store->setLastPath(record.id, lastPath);
        return *store->server(record.id);
    }

    // A working copy at `root` with its git directory on the server's disk.
    void makeRepository(const QString& root) {
        // Makes the refs folder before the files are written into it.
        server.makeFolder(root + QStringLiteral("/.git/refs/heads"));
        server.writeFile(root + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n");
        // HEAD names branch main, and this ref gives its commit; the badge later shows the first
        // seven hex digits, "0123456".
        server.writeFile(root + QStringLiteral("/.git/refs/heads/main"),
                         "0123456789abcdef0123456789abcdef01234567\n");
    }

private slots:
    // The server is started once for the whole test case, not per test.
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        folder = server.freshFolder(QStringLiteral("ties"));
        // The counter gives each test its own database file (servers-1.sqlite, servers-2.sqlite,
        // …), so records never carry over between tests.
        static int stores = 0;
        store = std::make_unique<ServerStore>(
            local.filePath(QStringLiteral("servers-%1.sqlite").arg(++stores)));
        browser = std::make_unique<SFTPBrowser>();
        // Only a browser given a store can load saved servers and write back last paths and
        // stamps.
        browser->setServerStore(store.get());
    }

    void cleanup() {
        // The browser goes first because it was handed a raw pointer to the store.
        browser.reset();
        store.reset();
    }

    void aSavedServerOpensItsLastFolderAndIsStamped() {
        const SavedServer record = saved(folder);
        // Taken before connecting, so the stamp written during the connect must be at or after it.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        await(browser->connectSaved(record, TestServer::passwordCredential()));
        QVERIFY(browser->isConnected());
        QCOMPARE(browser->currentPath(), folder);
        QCOMPARE(browser->activeServer()->id, record.id);
        QCOMPARE(browser->host(), server.host());
        // The browser keeps the port as text, hence the conversion before comparing.
        QCOMPARE(browser->port(), QString::number(server.port()));
        QVERIFY(store->server(record.id)->lastUsed >= before);
        QCOMPARE(store->server(record.id)->lastUsed, browser->activeServer()->lastUsed);
    }

    // Secrets are compared with QVERIFY: QCOMPARE would print them when it fails.
    void aSavedKeyServerConnectsWithTheKeyItIsGiven() {
        const SavedServer record = saved(folder, AuthMethod::privateKey);
        browser->setPassword(QStringLiteral("left over"));
        const QString encrypted =
            TestServer::clientKeyText(TestServer::ClientKey::ed25519Encrypted);
        await(browser->connectSaved(
            record, SFTPCredential::privateKey(encrypted, TestServer::clientKeyPassphrase())));
        QVERIFY(browser->isConnected());
        QCOMPARE(browser->authMethod(), AuthMethod::privateKey);
        QVERIFY(browser->privateKeyPEM() == encrypted);
        QVERIFY(browser->passphrase() == TestServer::clientKeyPassphrase());
        QVERIFY(browser->password().isEmpty());

        // An empty passphrase is the same as none for a key without one.
        await(browser->disconnect());
        const QString plain = TestServer::clientKeyText(TestServer::ClientKey::ed25519);
        await(browser->connectSaved(record, SFTPCredential::privateKey(plain, QString())));
        QVERIFY(browser->isConnected());
        QVERIFY(browser->privateKeyPEM() == plain);
        QVERIFY(browser->passphrase().isEmpty());
    }

    // A last folder that no longer exists falls back to the root without any error sentence. A
    // rejected login then leaves no active server and no new stamp in the store.
    void aGoneLastFolderOpensTheRootAndAFailureStampsNothing() {
        const SavedServer gone = saved(folder + QStringLiteral("/deleted"));
        await(browser->connectSaved(gone, TestServer::passwordCredential()));
        QCOMPARE(browser->currentPath(), QStringLiteral("/"));
        QCOMPARE(browser->errorMessage(), std::nullopt);

        await(browser->disconnect());
        const SavedServer record = saved(folder);
        await(browser->connectSaved(record, SFTPCredential::password(QStringLiteral("wrong"))));
        QVERIFY(!browser->isConnected());
        QCOMPARE(browser->activeServer(), std::nullopt);
        // Unchanged from the record read before the attempt, so a failed login writes no lastUsed.
        QCOMPARE(store->server(record.id)->lastUsed, record.lastUsed);
        QCOMPARE(browser->errorMessage(),
                 std::optional(QStringLiteral("Incorrect username or password.")));
    }

    // Only loads that succeed move the stored last path. A navigate to a missing folder fails and
    // keeps "a", while newFolder and refresh re-list the same folder "a". The browser's own copy
    // of the active server is kept in step with the store.
    void theLastFolderFollowsEverySuccessfulLoad() {
        server.makeFolder(at(QStringLiteral("a/b")));
        const SavedServer record = saved(folder);
        await(browser->connectSaved(record, TestServer::passwordCredential()));
        const auto lastPath = [&] { return store->server(record.id)->lastPath; };

        await(browser->navigate(at(QStringLiteral("a/b"))));
        QCOMPARE(lastPath(), at(QStringLiteral("a/b")));
        await(browser->goUp());
        QCOMPARE(lastPath(), at(QStringLiteral("a")));
        await(browser->navigate(at(QStringLiteral("missing"))));
        QCOMPARE(lastPath(), at(QStringLiteral("a")));
        await(browser->newFolder(QStringLiteral("c")));
        QCOMPARE(lastPath(), at(QStringLiteral("a")));
        await(browser->refresh());
        QCOMPARE(lastPath(), at(QStringLiteral("a")));
        QCOMPARE(browser->activeServer()->lastPath, at(QStringLiteral("a")));

        // Kept across a restart of the store.
        store = std::make_unique<ServerStore>(store->databasePath());
        QCOMPARE(store->server(record.id)->lastPath, at(QStringLiteral("a")));
    }

    void theBadgeFollowsTheFolder() {
        const QString repository = at(QStringLiteral("repo"));
        makeRepository(repository);
        server.makeFolder(repository + QStringLiteral("/src"));
        server.makeFolder(repository + QStringLiteral("/docs"));
        server.makeFolder(at(QStringLiteral("other")));
        // Plain connect with filled-in login fields, not a saved server, so no store record is
        // involved here.
        server.fillLogin(*browser);
        await(browser->connect(repository + QStringLiteral("/src")));
        // The git probe answers after the listing, so the badge is polled for rather than checked
        // at once.
        QTRY_VERIFY(browser->gitInfo());
        const GitRepoInfo info{repository, QStringLiteral("main"), QStringLiteral("0123456"),
                               std::nullopt};
        QCOMPARE(*browser->gitInfo(), info);

        // Inside the same working copy the badge stays until the new answer; outside it goes at
        // once.
        await(browser->navigate(repository + QStringLiteral("/docs")));
        QCOMPARE(browser->gitInfo(), std::optional(info));
        await(browser->navigate(at(QStringLiteral("other"))));
        QCOMPARE(browser->gitInfo(), std::nullopt);
        // Waits past any late probe answer to be sure the badge does not come back for the
        // non-repository folder.
        QTest::qWait(200);
        QCOMPARE(browser->gitInfo(), std::nullopt);

        // A probe for the repository never lands while another folder is shown.
        QVector<QPair<QString, bool>> landed;
        QObject::connect(browser.get(), &SFTPBrowser::gitInfoChanged, [&] {
            landed.append({browser->currentPath(), browser->gitInfo().has_value()});
        });
        await(browser->refresh()); // empties the cache
        // Both navigations are started without awaiting, so the second begins while the first
        // one's git probe may still be out.
        const auto there = start(browser->navigate(repository));
        const auto away = start(browser->navigate(at(QStringLiteral("other"))));
        QTRY_VERIFY(there->done && away->done);
        // Extra time for a stray answer from the first probe to arrive after both loads finished.
        QTest::qWait(300);
        QCOMPARE(browser->currentPath(), at(QStringLiteral("other")));
        QCOMPARE(browser->gitInfo(), std::nullopt);
        for (const auto& [path, present] : landed)
            QVERIFY(!(path == at(QStringLiteral("other")) && present));
    }

    // Sets up every tie a disconnect touches: a git badge, a preview file on disk and one finished
    // download. The disconnect must drop the first three yet keep the transfer list.
    void disconnectingClearsTheTiesButKeepsTheQueue() {
        server.writeFile(at(QStringLiteral("file.txt")), "f");
        makeRepository(folder);
        const SavedServer record = saved(folder);
        await(browser->connectSaved(record, TestServer::passwordCredential()));
        QTRY_VERIFY(browser->gitInfo());
        const RemoteFile file = browser->entries().last();
        await(browser->fetchForPreview(file));
        QVERIFY(QFileInfo::exists(previewDirectoryPath()));
        // Downloads into a local folder of the temporary directory, which the test removes
        // afterwards.
        await(browser->transfers().enqueueDownload(file,
                                                   local.filePath(QStringLiteral("downloads"))));
        QTRY_VERIFY(!browser->transfers().isRunning());
        // The finished download stays in the list after it completes.
        QCOMPARE(browser->transfers().transfers().size(), 1);

        await(browser->disconnect());
        QVERIFY(!QFileInfo::exists(previewDirectoryPath()));
        QCOMPARE(browser->gitInfo(), std::nullopt);
        QCOMPARE(browser->activeServer(), std::nullopt);
        QCOMPARE(browser->transfers().transfers().size(), 1);
        // The git status cache is emptied, not only the badge.
        QCOMPARE(browser->gitStatus().cacheSize(), 0);
    }

    // Uploads three local files in one batch and expects one re-list of the folder per finished
    // upload, not one for the batch.
    void everyFinishedUploadRelistsTheFolder() {
        const QString source = local.filePath(QStringLiteral("three"));
        QDir().mkpath(source);
        QStringList files;
        for (const char* name : {"one", "two", "three"}) {
            QFile file(source + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
            files << file.fileName();
        }
        server.fillLogin(*browser);
        await(browser->connect(folder));
        // Marks the log after the connect's own listing, so only listings caused by the uploads
        // are counted.
        const int since = server.sftpLog().size();
        await(browser->transfers().enqueueUploads(files, folder));
        const QString listing = QStringLiteral("opendir \"%1\"").arg(folder);
        // Each re-list shows up as one opendir of the folder in the server's SFTP log.
        QTRY_COMPARE(server.sftpLog().mid(since).count(listing), 3);
        QTRY_COMPARE(browser->entries().size(), 3);
    }
};

VORREL_TEST(BrowserTiesTest)
#include "BrowserTiesTest.moc"
