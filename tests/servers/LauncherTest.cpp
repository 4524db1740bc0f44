#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "servers/TagButton.h"
#include "servers/UserInput.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "trust/Keychain.h"
#include "trust/KnownHostsStore.h"
#include "widgets/BusyOverlay.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace UserInput;

class LauncherTest : public QObject {
    Q_OBJECT

    TestServer server;
    QTemporaryDir folder;
    LocalFolders local;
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
    QPushButton* bannerAction() const {
        return launcher->findChild<QPushButton*>(QStringLiteral("errorAction"));
    }
    // The banner's button as shown; empty while there is none.
    QString bannerActionTitle() const {
        return bannerAction() && bannerAction()->isVisible() ? bannerAction()->text() : QString();
    }
    QLabel* noticeLine() const { return launcher->findChild<QLabel*>(QStringLiteral("notice")); }
    // The launcher's word that something was done, as shown; empty while there is none.
    QString notice() const {
        return noticeLine() && noticeLine()->isVisible() ? noticeLine()->text() : QString();
    }
    QString forgotten() const {
        return QStringLiteral("Vorrel forgot the host key for %1:%2. The next connection will save "
                              "the server’s current key.")
            .arg(server.host())
            .arg(server.port());
    }
    QByteArray storedHosts() const {
        return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"))
            .value(KnownHostsStore::key)
            .toByteArray();
    }
    std::optional<QString> pinnedKey() const {
        const KnownHostsStore::Table table = KnownHostsStore::decode(storedHosts());
        const QString entry = KnownHostsStore::entryKey(server.host(), server.port());
        return table.contains(entry) ? std::optional(table.value(entry).sha256) : std::nullopt;
    }

    void fillLogin(const QString& password) {
        retype(field("host"), server.host());
        retype(field("port"), QString::number(server.port()));
        retype(field("username"), TestServer::userName());
        retype(field("password"), password);
    }
    // Clicks "Choose…", types the path into the file dialog and presses Return.
    void chooseKey(const QString& path) {
        click(button("chooseKey"));
        // The one that opened: an earlier one may wait for its deletion, which only the
        // application's own event loop carries out.
        QPointer<QFileDialog> dialog;
        QVERIFY(waitUntil([&] {
            for (QFileDialog* open : launcher->form()->findChildren<QFileDialog*>()) {
                if (open->isVisible())
                    dialog = open;
            }
            return dialog && dialog->isAncestorOf(QApplication::focusWidget());
        }));
        QWidget* name = QApplication::focusWidget();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
        // What the window manager does when a dialog closes; the offscreen platform does not.
        launcher->activateWindow();
        QVERIFY(waitUntil([&] { return QApplication::activeWindow() == launcher.get(); }));
    }
    QString keyFile(TestServer::ClientKey key) {
        const QString path = local.filePath(QStringLiteral("key-%1").arg(int(key)));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(TestServer::clientKeyText(key).toUtf8());
        return path;
    }
    // Presses Return in the focused field, where the form's default button answers.
    bool connectAndSettle() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return waitUntil([&] { return !browser->isBusy() && browser->errorMessage(); });
    }
    // Through the window, so that a right click opens the context menu as it does on a desktop.
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* viewport = launcher->list()->viewport();
        const QPoint point =
            launcher->list()->visualRect(launcher->list()->model()->index(row, 0)).center();
        QTest::mouseClick(launcher->windowHandle(), button, {},
                          viewport->mapTo(launcher.get(), point));
        // A person goes on once the window has drawn the form of the selected row.
        QVERIFY(waitUntil([&] { return field("host")->height() > 0; }));
    }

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
        launcher->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(launcher.get()));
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

    void editingTheFormTakesTheBannerAway_data() {
        QTest::addColumn<QString>("edit");
        for (const char* edit : {"name", "host", "port", "username", "password", "method", "key",
                                 "tag", "remember", "save"})
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }
    void editingTheFormTakesTheBannerAway() {
        QFETCH(QString, edit);
        const auto is = [&](const char* name) { return edit == QLatin1String(name); };
        // A saved server's form has the name and "Remember password"; a new one the others.
        if (is("name") || is("remember")) {
            saved(QStringLiteral("Saved"));
            clickRow(0);
            retype(field("password"), QStringLiteral("wrong"));
        } else if (is("key")) {
            fillLogin(QString());
            click(button("auth.privateKey"));
            // Refused before it is sent: Vorrel does not take ECDSA keys.
            chooseKey(keyFile(TestServer::ClientKey::ecdsa));
            QTest::mouseClick(field("host"), Qt::LeftButton, {}, field("host")->rect().center());
        } else {
            fillLogin(QStringLiteral("wrong"));
        }
        QVERIFY(connectAndSettle());
        QVERIFY(banner()->isVisible());

        if (is("name") || is("host") || is("username") || is("password")) {
            QLineEdit* typed = field(is("name") ? "label" : edit.toLatin1().constData());
            QTest::mouseClick(typed, Qt::LeftButton, {}, typed->rect().center());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        } else if (is("port")) {
            QTest::mouseClick(field("port"), Qt::LeftButton, {}, field("port")->rect().center());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        } else if (is("method")) {
            click(button("auth.privateKey"));
        } else if (is("key")) {
            chooseKey(keyFile(TestServer::ClientKey::ed25519));
        } else if (is("tag")) {
            click(launcher->form()->findChildren<TagButton*>().last());
        } else {
            const QString box =
                is("remember") ? QStringLiteral("remember") : QStringLiteral("saveServer");
            tick(launcher->form()->findChild<QCheckBox*>(box));
        }
        QVERIFY(!banner()->isVisible());
        QVERIFY(browser->errorMessage().has_value());

        if (is("password")) {
            // The next failure shows again; only a changed host key offers a way out.
            QVERIFY(connectAndSettle());
            QVERIFY(banner()->isVisible());
            QCOMPARE(bannerActionTitle(), QString());
        }
    }

    void forgettingAHostKeyFromTheMenuSaysSo() {
        const SavedServer record = saved(QStringLiteral("Pinned"));
        KnownHostsStore::shared().verify(record.host, record.port, server.hostKeyFingerprint(),
                                         QStringLiteral("ssh-ed25519"));
        QVERIFY(pinnedKey());
        QCOMPARE(notice(), QString());

        clickRow(0, Qt::RightButton);
        QMenu* menu = nullptr;
        QVERIFY(waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        QAction* forget = menu->actions().at(1);
        QCOMPARE(forget->text(), QStringLiteral("Forget Host Key"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(forget).center());

        QCOMPARE(pinnedKey(), std::nullopt);
        QCOMPARE(notice(), forgotten());
        QCOMPARE(noticeLine()->textFormat(), Qt::PlainText);
        // Gone once the user edits the form.
        retype(field("password"), QStringLiteral("x"));
        QCOMPARE(notice(), QString());
    }

    void aChangedHostKeyIsForgottenFromTheBanner() {
        saved(QStringLiteral("Rekeyed"));
        clickRow(0);
        QCOMPARE(formTitle(), QStringLiteral("Rekeyed"));
        retype(field("password"), TestServer::password());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY2(browser->isConnected(), qPrintable(browser->errorMessage().value_or(QString())));
        QCOMPARE(pinnedKey(), std::optional(server.hostKeyFingerprint()));
        await(browser->disconnect());

        QString error;
        QVERIFY2(server.restartWithNewHostKeys(&error), qPrintable(error));
        const QString presented = server.hostKeyFingerprint();
        click(button("connect"));
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY(!browser->isConnected());
        QVERIFY(banner()->isVisible());
        QVERIFY(banner()->text().startsWith(QStringLiteral("The host key for %1:%2 has changed.")
                                                .arg(server.host())
                                                .arg(server.port())));
        QCOMPARE(bannerActionTitle(), QStringLiteral("Forget Host Key"));

        click(bannerAction());
        QCOMPARE(pinnedKey(), std::nullopt);
        QVERIFY(!banner()->isVisible());
        QCOMPARE(notice(), forgotten());

        click(button("connect"));
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY2(browser->isConnected(), qPrintable(browser->errorMessage().value_or(QString())));
        QCOMPARE(pinnedKey(), std::optional(presented));
        QCOMPARE(notice(), QString());
        await(browser->disconnect());
    }
};

VORREL_TEST(LauncherTest)
#include "LauncherTest.moc"
