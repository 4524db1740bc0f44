#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "trust/Keychain.h"
#include "trust/KnownHostsStore.h"
#include "widgets/BusyOverlay.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class LauncherTest : public QObject {
    Q_OBJECT

    TestServer server;
    QTemporaryDir folder;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<ConnectionLauncherView> launcher;
    int stores = 0;

    SavedServer saved(const QString& label, bool remember = false) {
        ServerFields fields;
        fields.label = label;
        fields.host = server.host();
        fields.port = server.port();
        fields.username = TestServer::userName();
        fields.rememberPassword = remember;
        return *store->create(fields);
    }

    QStringList order() const {
        QStringList labels;
        for (const SavedServer& record : store->servers())
            labels << record.label + QLatin1Char('=') + QString::number(record.sortIndex);
        return labels;
    }

    QString formTitle() const {
        return launcher->form()->findChild<QLabel*>(QStringLiteral("title"))->text();
    }
    QLineEdit* field(const char* name) const {
        return launcher->form()->findChild<QLineEdit*>(QLatin1String(name));
    }
    QPushButton* button(const char* name) const {
        return launcher->form()->findChild<QPushButton*>(QLatin1String(name));
    }
    QLabel* banner() const { return launcher->findChild<QLabel*>(QStringLiteral("errorText")); }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        store = std::make_unique<ServerStore>(
            folder.filePath(QStringLiteral("s%1.sqlite").arg(++stores)));
        browser = std::make_unique<SFTPBrowser>();
        browser->setServerStore(store.get());
        launcher = std::make_unique<ConnectionLauncherView>(*store, *browser);
        launcher->resize(900, 600);
        launcher->show();
        QVERIFY(QTest::qWaitForWindowExposed(launcher.get()));
    }

    void cleanup() {
        launcher.reset();
        browser.reset();
        store.reset();
    }

    void withoutServersOnlyTheFormShows() {
        QVERIFY(launcher->list()->parentWidget()->isHidden());
        QCOMPARE(launcher->windowTitle(), QString());
        QCOMPARE(formTitle(), QStringLiteral("New Connection"));
        saved(QStringLiteral("One"));
        QVERIFY(launcher->list()->isVisible());
        QCOMPARE(launcher->windowTitle(), QStringLiteral("Vorrel"));
        QVERIFY(launcher->findChild<QWidget*>(QStringLiteral("newConnection"))->isVisible());
    }

    void selectingShowsAFormForTheRecordAndDeletingClearsIt() {
        const SavedServer one = saved(QStringLiteral("One"));
        const SavedServer two = saved(QStringLiteral("Two"));
        launcher->list()->setCurrentIndex(launcher->list()->model()->index(1, 0));
        QCOMPARE(launcher->selection(), std::optional(two.id));
        QCOMPARE(formTitle(), QStringLiteral("Two"));
        QCOMPARE(field("host")->text(), server.host());

        launcher->remove(two.id);
        QCOMPARE(launcher->selection(), std::nullopt);
        QCOMPARE(formTitle(), QStringLiteral("New Connection"));
        QCOMPARE(store->servers().size(), 1);

        launcher->select(one.id);
        launcher->findChild<QAbstractButton*>(QStringLiteral("newConnection"))->click();
        QCOMPARE(formTitle(), QStringLiteral("New Connection"));
    }

    void theContextMenu() {
        const SavedServer one = saved(QStringLiteral("One"));
        QMenu* menu = launcher->contextMenu(one.id);
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->text());
        QCOMPARE(items, (QStringList{QStringLiteral("Duplicate"), QStringLiteral("Forget Host Key"),
                                     QStringLiteral("|"), QStringLiteral("Delete")}));
        menu->actions().first()->trigger();
        QCOMPARE(store->servers().size(), 2);
        QCOMPARE(store->servers().last().label, QStringLiteral("One copy"));
        delete menu;
    }

    void draggingTheLastRowToTheTopRenumbers() {
        for (const char* label : {"A", "B", "C", "D"})
            saved(QLatin1String(label));
        // What the list does on a drop between rows.
        QVERIFY(launcher->list()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
        QCOMPARE(order(), (QStringList{QStringLiteral("D=0"), QStringLiteral("A=1"),
                                       QStringLiteral("B=2"), QStringLiteral("C=3")}));
        QCOMPARE(launcher->list()->model()->index(0, 0).data().toString(), QStringLiteral("D"));
        QVERIFY(launcher->list()->model()->flags(QModelIndex()) & Qt::ItemIsDropEnabled);
        QVERIFY(launcher->list()->model()->flags(launcher->list()->model()->index(0, 0)) &
                Qt::ItemIsDragEnabled);
    }

    void forgettingAHostKeyRewritesTheTable() {
        QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).remove(KnownHostsStore::key);
        const SavedServer never = saved(QStringLiteral("Never"));
        launcher->forgetHostKey(never.id);
        QCOMPARE(QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
                     .value(KnownHostsStore::key)
                     .toByteArray(),
                 QByteArray("{}"));
    }

    void duplicateAndDeleteCarryTheSecrets() {
        VORREL_REQUIRE_SECRET_SERVICE();
        const SavedServer source = saved(QStringLiteral("Secret"), true);
        Keychain::save(QStringLiteral("pw"), Keychain::passwordService(),
                       Keychain::account(source.id));
        launcher->duplicate(source.id);
        const SavedServer copy = store->servers().last();
        QCOMPARE(Keychain::read(Keychain::passwordService(), Keychain::account(copy.id)),
                 std::optional(QStringLiteral("pw")));
        launcher->remove(source.id);
        QCOMPARE(Keychain::read(Keychain::passwordService(), Keychain::account(source.id)),
                 std::nullopt);
        QCOMPARE(Keychain::read(Keychain::passwordService(), Keychain::account(copy.id)),
                 std::optional(QStringLiteral("pw")));
    }

    void aTypedConnectionConnectsAndShowsProgress() {
        field("host")->setText(server.host());
        field("port")->setText(QString::number(server.port()));
        field("username")->setText(TestServer::userName());
        field("password")->setText(TestServer::password());
        auto* overlay = launcher->findChild<BusyOverlay*>();
        bool overlaySeen = false;
        QObject::connect(browser.get(), &SFTPBrowser::isBusyChanged, this, [&] {
            if (browser->isBusy())
                overlaySeen = overlay->isVisible() &&
                              overlay->text() == QStringLiteral("Connecting…") &&
                              !button("connect")->isEnabled();
        });
        // Return in a field triggers the default button.
        QTest::keyClick(field("password"), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return browser->isConnected() && !browser->isBusy(); }));
        QVERIFY(overlaySeen);
        QVERIFY(!overlay->isVisible());
        QCOMPARE(browser->activeServer(), std::nullopt);
    }

    void aWrongPasswordShowsTheBanner() {
        field("host")->setText(server.host());
        field("port")->setText(QString::number(server.port()));
        field("username")->setText(TestServer::userName());
        field("password")->setText(QStringLiteral("wrong"));
        button("connect")->click();
        QVERIFY(waitUntil([&] { return !browser->isBusy() && browser->errorMessage(); }));
        QVERIFY(banner()->isVisible());
        QCOMPARE(banner()->text(), QStringLiteral("Incorrect username or password."));
        QVERIFY(!browser->isConnected());
    }

    void aSavedServerConnectsWithTypedOrRememberedSecrets() {
        VORREL_REQUIRE_SECRET_SERVICE();
        const SavedServer typed = saved(QStringLiteral("Typed"));
        launcher->select(typed.id);
        field("password")->setText(TestServer::password());
        // Edits that were not updated do not count: the stored host is used.
        field("host")->setText(QStringLiteral("nowhere.invalid"));
        button("connect")->click();
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY2(browser->isConnected(), qPrintable(browser->errorMessage().value_or(QString())));
        QCOMPARE(browser->activeServer()->id, typed.id);
        await(browser->disconnect());

        const SavedServer remembered = saved(QStringLiteral("Remembered"), true);
        Keychain::save(TestServer::password(), Keychain::passwordService(),
                       Keychain::account(remembered.id));
        launcher->select(remembered.id);
        QVERIFY(field("password")->text().isEmpty());
        button("connect")->click();
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY2(browser->isConnected(), qPrintable(browser->errorMessage().value_or(QString())));
        QCOMPARE(browser->activeServer()->id, remembered.id);
        await(browser->disconnect());
    }
};

VORREL_TEST(LauncherTest)
#include "LauncherTest.moc"
