#include "app/LinkOpener.h"
#include "app/ContentView.h"
#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "trust/Keychain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

// sftp:// addresses opened in the main window's content, against the real test server: what the
// launcher does with them, and the folder shown once connected.
class LinkOpenerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }
    void init();
    void cleanup();
    void savedServerWithItsPasswordKeptConnectsAndShowsTheFolder();
    void savedServerWithoutItsPasswordWaitsForTheUser();
    void otherServerFillsTheNewConnectionForm();
    void addressesNotOpenedAreSaid_data();
    void addressesNotOpenedAreSaid();

private:
    // The test server's address as a link, with the test account unless `user` says otherwise.
    QString link(const QString& path, const QString& user = TestServer::userName()) const;
    SavedServer saveTestServer(bool rememberPassword);
    QLineEdit* field(const char* name) const {
        return content->launcher()->form()->findChild<QLineEdit*>(QLatin1String(name));
    }
    QString notice() const {
        const QLabel* line = content->launcher()->findChild<QLabel*>(QStringLiteral("notice"));
        return line->isVisible() ? line->text() : QString();
    }
    bool showsFolder(const QString& path) const {
        return waitUntil([&] {
            return browser->isConnected() && !browser->isBusy() && browser->currentPath() == path;
        });
    }
    // Types the password where the cursor was left and presses Return, as a person does.
    void typePasswordAndReturn() {
        QCOMPARE(QApplication::focusWidget(), field("password"));
        QTest::keyClicks(field("password"), TestServer::password());
        QTest::keyClick(field("password"), Qt::Key_Return);
    }

    TestServer server;
    QTemporaryDir folder;
    int stores = 0;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<ContentView> content;
    std::unique_ptr<LinkOpener> links;
};

void LinkOpenerTest::init() {
    store =
        std::make_unique<ServerStore>(folder.filePath(QStringLiteral("s%1.sqlite").arg(++stores)));
    browser = std::make_unique<SFTPBrowser>();
    browser->setServerStore(store.get());
    content = std::make_unique<ContentView>(*browser, *store);
    content->resize(1000, 680);
    content->show();
    QVERIFY(QTest::qWaitForWindowActive(content.get()));
    links = std::make_unique<LinkOpener>(*browser, *content);
}

void LinkOpenerTest::cleanup() {
    if (browser)
        await(browser->disconnect());
    links.reset();
    content.reset();
    browser.reset();
    store.reset();
}

QString LinkOpenerTest::link(const QString& path, const QString& user) const {
    QUrl url;
    url.setScheme(QStringLiteral("sftp"));
    url.setHost(server.host());
    url.setPort(server.port());
    url.setUserName(user);
    url.setPath(path);
    return url.toString(QUrl::FullyEncoded);
}

SavedServer LinkOpenerTest::saveTestServer(bool rememberPassword) {
    ServerFields fields;
    fields.label = QStringLiteral("Test server");
    fields.host = server.host();
    fields.port = server.port();
    fields.username = TestServer::userName();
    fields.rememberPassword = rememberPassword;
    const SavedServer record = *store->create(fields);
    if (rememberPassword)
        Keychain::save(TestServer::password(), Keychain::passwordService(),
                       Keychain::account(record.id));
    return record;
}

void LinkOpenerTest::savedServerWithItsPasswordKeptConnectsAndShowsTheFolder() {
    const SavedServer record = saveTestServer(true);
    const QString project = server.freshFolder(QStringLiteral("my project"));
    links->open(link(project));
    QVERIFY(showsFolder(project));
    QCOMPARE(browser->activeServer()->id, record.id);

    // Another link to the same server while connected shows its folder.
    const QString other = server.freshFolder(QStringLiteral("été"));
    links->open(link(other));
    QVERIFY(showsFolder(other));
}

void LinkOpenerTest::savedServerWithoutItsPasswordWaitsForTheUser() {
    const SavedServer record = saveTestServer(false);
    const QString project = server.freshFolder(QStringLiteral("project"));
    links->open(link(project));
    // Nothing goes to the server without the user's password.
    QVERIFY(!browser->isBusy());
    QVERIFY(!browser->isConnected());
    QCOMPARE(content->launcher()->selection(), std::optional(record.id));

    typePasswordAndReturn();
    QVERIFY(showsFolder(project));
    QCOMPARE(browser->activeServer()->id, record.id);
}

void LinkOpenerTest::otherServerFillsTheNewConnectionForm() {
    const QString project = server.freshFolder(QStringLiteral("project"));
    links->open(link(project));
    QVERIFY(!browser->isBusy());
    QCOMPARE(content->launcher()->selection(), std::nullopt);
    QCOMPARE(field("host")->text(), server.host());
    QCOMPARE(field("port")->text(), QString::number(server.port()));
    QCOMPARE(field("username")->text(), TestServer::userName());
    QCOMPARE(field("password")->text(), QString());

    // The folder shows once the user has typed the password and connected.
    typePasswordAndReturn();
    QVERIFY(showsFolder(project));
    QCOMPARE(browser->activeServer(), std::nullopt);
}

void LinkOpenerTest::addressesNotOpenedAreSaid_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("other scheme")
        << QStringLiteral("https://example.org/") << QString()
        << QStringLiteral("Vorrel can’t open this address, because only sftp:// addresses can be "
                          "opened.");
    QTest::newRow("port out of range")
        << QStringLiteral("sftp://example.org:65536/") << QString()
        << QStringLiteral("Vorrel can’t open this address, because its port is not a number from "
                          "1 to 65535.");
    QTest::newRow("password in the address")
        << QStringLiteral("sftp://alice:s3cret@example.org/srv") << QStringLiteral("example.org")
        << QStringLiteral("Vorrel left out the password written in the address; type it into the "
                          "form.");
}

void LinkOpenerTest::addressesNotOpenedAreSaid() {
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, sentence);
    links->open(address);
    QCOMPARE(notice(), sentence);
    QCOMPARE(field("host")->text(), host);
    QCOMPARE(field("password")->text(), QString());
    QVERIFY(!browser->isBusy());
}

VORREL_TEST(LinkOpenerTest)
#include "LinkOpenerTest.moc"
