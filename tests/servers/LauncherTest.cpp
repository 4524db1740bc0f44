#include "servers/LauncherFixture.h"
#include "servers/TagButton.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"
#include "trust/KnownHostsStore.h"
#include "widgets/BusyOverlay.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSettings>

using namespace UserInput;

class LauncherTest : public QObject, LauncherFixture {
    Q_OBJECT

    QStringList order() const {
        QStringList labels;
        for (const SavedServer& record : store->servers())
            labels << record.label + QLatin1Char('=') + QString::number(record.sortIndex);
        return labels;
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

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() { openLauncher(); }
    void cleanup() { closeLauncher(); }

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

    void connectingUsesTheStoredMethod_data() {
        QTest::addColumn<AuthMethod>("stored");
        QTest::newRow("stored key, form switched to password") << AuthMethod::privateKey;
        QTest::newRow("stored password, form switched to key") << AuthMethod::password;
    }
    // Connecting uses the record as stored, its method too, so the secrets sent are that
    // method's; those of the method the form was switched to would fail.
    void connectingUsesTheStoredMethod() {
        QFETCH(AuthMethod, stored);
        const bool key = stored == AuthMethod::privateKey;
        saved(QStringLiteral("Switched"), false, stored,
              key ? keyFile(TestServer::ClientKey::ed25519) : QString());
        clickRow(0);
        if (key) {
            click(button("auth.password"));
            retype(field("password"), QStringLiteral("wrong"));
        } else {
            retype(field("password"), TestServer::password());
            click(button("auth.privateKey"));
            // A key Vorrel refuses: connecting with it could not succeed.
            chooseKey(keyFile(TestServer::ClientKey::ecdsa));
        }
        click(button("connect"));
        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QVERIFY2(browser->isConnected(), qPrintable(bannerText()));
        QCOMPARE(browser->authMethod(), stored);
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
