#include "browser/SFTPBrowser.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "servers/UserInput.h"
#include "support/Await.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "trust/Keychain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString keyText =
    QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END "
                   "OPENSSH PRIVATE KEY-----\n");

std::optional<QString> secret(const QString& service, const SavedServer& server) {
    return Keychain::read(service, Keychain::account(server.id));
}

} // namespace

using namespace UserInput;

class ServerFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<ServerStore> store;
    SFTPBrowser browser;
    int stores = 0;

    static QLineEdit* field(ServerFormView& form, const char* name) {
        return form.findChild<QLineEdit*>(QLatin1String(name));
    }
    static QPushButton* button(ServerFormView& form, const char* name) {
        return form.findChild<QPushButton*>(QLatin1String(name));
    }
    static QCheckBox* box(ServerFormView& form, const char* name) {
        return form.findChild<QCheckBox*>(QLatin1String(name));
    }
    static bool rowShown(ServerFormView& form, const char* name) {
        return !form.findChild<QWidget*>(QLatin1String(name))->parentWidget()->isHidden();
    }

    static bool sliding(ServerFormView& form) {
        const auto animations = form.findChildren<QPropertyAnimation*>();
        return std::any_of(animations.begin(), animations.end(), [](QPropertyAnimation* animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    }
    // "shown" at full height, "hidden", or what it is in between.
    static QString rowState(QWidget* row) {
        if (row->isHidden())
            return QStringLiteral("hidden");
        if (row->maximumHeight() != QWIDGETSIZE_MAX)
            return QStringLiteral("cut to %1").arg(row->maximumHeight());
        return QStringLiteral("shown");
    }
    static QString expected(bool shown) {
        return shown ? QStringLiteral("shown") : QStringLiteral("hidden");
    }

    QString keyFile(const QByteArray& contents) {
        const QString path = folder.filePath(QStringLiteral("id_%1").arg(++stores));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }

    SavedServer remembered(AuthMethod method = AuthMethod::password) {
        ServerFields fields;
        fields.label = QStringLiteral("Web");
        fields.host = QStringLiteral("web.example");
        fields.username = QStringLiteral("deploy");
        fields.rememberPassword = true;
        fields.authMethod = method;
        fields.privateKeyPath = method == AuthMethod::privateKey ? QStringLiteral("/k") : QString();
        return *store->create(fields);
    }

private slots:
    void init() {
        store = std::make_unique<ServerStore>(
            folder.filePath(QStringLiteral("s%1.sqlite").arg(++stores)));
    }

    void aNewFormStartsEmpty() {
        ServerFormView form(*store, browser, std::nullopt);
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("New Connection"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("summary"))->text(),
                 QStringLiteral("user@host:22"));
        field(form, "port")->clear();
        QCOMPARE(form.summary(), QStringLiteral("user@host:22"));
        field(form, "host")->setText(QStringLiteral("  files.example\t"));
        field(form, "port")->setText(QStringLiteral("+2222"));
        QCOMPARE(form.summary(), QStringLiteral("user@files.example:+2222"));
        QCOMPARE(field(form, "password")->echoMode(), QLineEdit::Password);
    }

    void portTextsDecideTheConnectButton_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("enabled");
        for (const char* text : {"0", "65536", "", "2 2", "abc"})
            QTest::newRow(text) << QString::fromLatin1(text) << false;
        QTest::newRow("+22") << QStringLiteral("+22") << true;
        QTest::newRow("22") << QStringLiteral("22") << true;
    }
    void portTextsDecideTheConnectButton() {
        QFETCH(QString, port);
        QFETCH(bool, enabled);
        ServerFormView form(*store, browser, std::nullopt);
        field(form, "host")->setText(QStringLiteral("h"));
        field(form, "username")->setText(QStringLiteral("u"));
        field(form, "port")->setText(port);
        QCOMPARE(button(form, "connect")->isEnabled(), enabled);
    }

    void savingANewServerNeedsAName() {
        ServerFormView form(*store, browser, std::nullopt);
        field(form, "host")->setText(QStringLiteral("h"));
        field(form, "username")->setText(QStringLiteral("u"));
        QVERIFY(!rowShown(form, "label"));
        QVERIFY(form.findChild<QCheckBox*>(QStringLiteral("remember"))->isHidden());
        QCOMPARE(button(form, "connect")->text(), QStringLiteral("Connect"));
        QVERIFY(button(form, "connect")->isEnabled());

        box(form, "saveServer")->setChecked(true);
        QVERIFY(rowShown(form, "label"));
        QVERIFY(!box(form, "remember")->isHidden());
        QCOMPARE(box(form, "remember")->text(), QStringLiteral("Remember password"));
        // Shown as "Save & Connect": a doubled ampersand is drawn as one.
        QCOMPARE(button(form, "connect")->text(), QStringLiteral("Save && Connect"));
        QVERIFY(!button(form, "connect")->isEnabled());
        field(form, "label")->setText(QStringLiteral("   "));
        QVERIFY(!button(form, "connect")->isEnabled());
        field(form, "label")->setText(QStringLiteral("Named"));
        QVERIFY(button(form, "connect")->isEnabled());
    }

    void theKeyRowsFollowTheMethod() {
        ServerFormView form(*store, browser, std::nullopt);
        field(form, "host")->setText(QStringLiteral("h"));
        field(form, "username")->setText(QStringLiteral("u"));
        button(form, "auth.privateKey")->click();
        QVERIFY(rowShown(form, "passphrase"));
        QVERIFY(!rowShown(form, "password"));
        QCOMPARE(field(form, "passphrase")->placeholderText(),
                 QStringLiteral("If the key is encrypted"));
        // Without a key the method is not complete.
        QVERIFY(!button(form, "connect")->isEnabled());
        QVERIFY(!form.importKeyFile(keyFile("\xff\xfe not text")));
        QVERIFY(!form.importKeyFile(folder.filePath(QStringLiteral("missing"))));
        QVERIFY(!button(form, "connect")->isEnabled());
        const QString path = keyFile(keyText.toUtf8());
        QVERIFY(form.importKeyFile(path));
        QVERIFY(button(form, "connect")->isEnabled());
        QCOMPARE(form.findChild<QWidget*>(QStringLiteral("keyPath"))->toolTip(), path);
        box(form, "saveServer")->setChecked(true);
        QCOMPARE(box(form, "remember")->text(), QStringLiteral("Remember passphrase"));
    }

    void updatingKeepsOrDropsSecretsAsAsked() {
        VORREL_REQUIRE_SECRET_SERVICE();
        const SavedServer server = remembered();
        Keychain::save(QStringLiteral("saved password"), Keychain::passwordService(),
                       Keychain::account(server.id));
        Keychain::save(QStringLiteral("saved key"), Keychain::privateKeyService(),
                       Keychain::account(server.id));

        ServerFormView form(*store, browser, server);
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Web"));
        QCOMPARE(field(form, "password")->placeholderText(),
                 QStringLiteral("Leave blank to keep saved"));
        QVERIFY(!button(form, "update")->isEnabled());
        // A typed secret alone does not make the form dirty.
        field(form, "password")->setText(QStringLiteral("typed"));
        QVERIFY(!button(form, "update")->isEnabled());
        field(form, "password")->clear();

        // Update with empty secret fields keeps the saved password.
        field(form, "label")->setText(QStringLiteral("Web 2"));
        QVERIFY(button(form, "update")->isEnabled());
        button(form, "update")->click();
        QCOMPARE(store->server(server.id)->label, QStringLiteral("Web 2"));
        QCOMPARE(secret(Keychain::passwordService(), server),
                 std::optional(QStringLiteral("saved password")));
        QVERIFY(!button(form, "update")->isEnabled());

        // Switching to a key deletes the password and keeps the key.
        button(form, "auth.privateKey")->click();
        QVERIFY(form.importKeyFile(keyFile(keyText.toUtf8())));
        field(form, "passphrase")->setText(QStringLiteral("pp"));
        button(form, "update")->click();
        QCOMPARE(secret(Keychain::passwordService(), server), std::nullopt);
        QCOMPARE(secret(Keychain::privateKeyService(), server), std::optional(keyText));
        QCOMPARE(secret(Keychain::passphraseService(), server),
                 std::optional(QStringLiteral("pp")));
        QCOMPARE(store->server(server.id)->authMethod(), AuthMethod::privateKey);
        // After an update the secret fields are empty and the form is clean.
        QVERIFY(field(form, "passphrase")->text().isEmpty());
        QVERIFY(!button(form, "update")->isEnabled());

        // Remember off deletes password and passphrase but keeps the key.
        box(form, "remember")->setChecked(false);
        button(form, "update")->click();
        QCOMPARE(secret(Keychain::passphraseService(), server), std::nullopt);
        QCOMPARE(secret(Keychain::privateKeyService(), server), std::optional(keyText));
        QVERIFY(!store->server(server.id)->rememberPassword);
    }

    void updateShowsTheRecordAsSaved() {
        const SavedServer server = remembered();
        ServerFormView form(*store, browser, server);
        form.resize(560, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        retype(field(form, "label"), QStringLiteral("  Web 2  "));
        retype(field(form, "host"), QStringLiteral(" files.example "));
        retype(field(form, "port"), QStringLiteral("+2222"));
        click(button(form, "update"));

        QCOMPARE(store->server(server.id)->label, QStringLiteral("Web 2"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Web 2"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("summary"))->text(),
                 QStringLiteral("deploy@files.example:2222"));
        QCOMPARE(field(form, "label")->text(), QStringLiteral("Web 2"));
        QCOMPARE(field(form, "port")->text(), QStringLiteral("2222"));
        QVERIFY(!button(form, "update")->isEnabled());
    }

    void rowsEndInTheStateOfTheLastClick_data() {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<QStringList>("clicks");
        const QString key = QStringLiteral("auth.privateKey");
        const QString password = QStringLiteral("auth.password");
        const QString save = QStringLiteral("saveServer");
        const QList<std::pair<const char*, QStringList>> sequences{
            {"method there and back", {key, password}},
            {"method three times", {key, password, key}},
            {"save on and off", {save, save}},
            {"save three times", {save, save, save}},
            {"both, mixed", {save, key, save, password, key, save}},
        };
        for (const bool animated : {false, true}) {
            for (const auto& [name, clicks] : sequences)
                QTest::addRow("%s, %s", name, animated ? "animated" : "still")
                    << animated << clicks;
        }
    }
    void rowsEndInTheStateOfTheLastClick() {
        QFETCH(bool, animated);
        QFETCH(QStringList, clicks);
        // The desktop's "UI effects" setting decides whether rows slide.
        const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
        QApplication::setEffectEnabled(Qt::UI_General, animated);
        const auto restore =
            qScopeGuard([effects] { QApplication::setEffectEnabled(Qt::UI_General, effects); });
        ServerFormView form(*store, browser, std::nullopt);
        form.resize(560, 640);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        for (const QString& name : clicks)
            click(form.findChild<QAbstractButton*>(name));
        // Nothing turned the event loop since the first click: the slides are under way.
        QCOMPARE(sliding(form), animated);
        QVERIFY(waitUntil([&] { return !sliding(form); }));

        const bool key = button(form, "auth.privateKey")->isChecked();
        const bool saving = box(form, "saveServer")->isChecked();
        QCOMPARE(key, clicks.lastIndexOf(QStringLiteral("auth.privateKey")) >
                          clicks.lastIndexOf(QStringLiteral("auth.password")));
        QCOMPARE(saving, clicks.count(QStringLiteral("saveServer")) % 2 == 1);
        const auto row = [&](const char* name) {
            return form.findChild<QWidget*>(QLatin1String(name))->parentWidget();
        };
        QCOMPARE(rowState(row("label")), expected(saving));
        QCOMPARE(rowState(row("keyPath")->parentWidget()), expected(key));
        QCOMPARE(rowState(row("passphrase")), expected(key));
        QCOMPARE(rowState(row("password")), expected(!key));
        QCOMPARE(rowState(box(form, "remember")), expected(saving));
        for (QWidget* shown : {row("host"), row(key ? "passphrase" : "password")})
            QTRY_COMPARE(shown->height(), shown->sizeHint().height());
    }

    void savingANewServerStoresItsSecretsAsAsked() {
        VORREL_REQUIRE_SECRET_SERVICE();
        ServerFormView form(*store, browser, std::nullopt);
        box(form, "saveServer")->setChecked(true);
        field(form, "label")->setText(QStringLiteral(" Fresh "));
        field(form, "host")->setText(QStringLiteral("127.0.0.1"));
        field(form, "port")->setText(QStringLiteral("1")); // nothing listens: the connect fails
        field(form, "username")->setText(QStringLiteral("u"));
        field(form, "password")->setText(QStringLiteral("not remembered"));
        button(form, "connect")->click();
        QCOMPARE(store->servers().size(), 1);
        const SavedServer created = store->servers().first();
        QCOMPARE(created.label, QStringLiteral("Fresh"));
        QCOMPARE(secret(Keychain::passwordService(), created), std::nullopt);
        QTRY_VERIFY(!browser.isBusy());
    }
};

VORREL_TEST(ServerFormTest)
#include "ServerFormTest.moc"
