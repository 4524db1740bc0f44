#pragma once

#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "servers/UserInput.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A launcher on a fresh store and browser for each test, shown and active, beside the real test
// server; and what a person does with it: clicks rows and buttons, types, chooses key files.
class LauncherFixture {
protected:
    TestServer server;
    QTemporaryDir folder;
    LocalFolders local;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<ConnectionLauncherView> launcher;
    int stores = 0;

    // For init() and cleanup(). A new store each time, unless `sameStore`: the application
    // started again on the store it left.
    void openLauncher(bool sameStore = false) {
        store = std::make_unique<ServerStore>(
            folder.filePath(QStringLiteral("s%1.sqlite").arg(sameStore ? stores : ++stores)));
        browser = std::make_unique<SFTPBrowser>();
        browser->setServerStore(store.get());
        launcher = std::make_unique<ConnectionLauncherView>(*store, *browser);
        launcher->resize(900, 600);
        launcher->show();
        QVERIFY(QTest::qWaitForWindowExposed(launcher.get()));
        launcher->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(launcher.get()));
    }
    void closeLauncher() {
        launcher.reset();
        browser.reset();
        store.reset();
    }

    // A record of the test server and account.
    SavedServer saved(const QString& label, bool remember = false,
                      AuthMethod method = AuthMethod::password, const QString& keyPath = {}) {
        ServerFields fields;
        fields.label = label;
        fields.host = server.host();
        fields.port = server.port();
        fields.username = TestServer::userName();
        fields.rememberPassword = remember;
        fields.authMethod = method;
        fields.privateKeyPath = keyPath;
        return *store->create(fields);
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
    // The banner's sentences as shown; empty while it is hidden.
    QString bannerText() const { return banner()->isVisible() ? banner()->text() : QString(); }
    QPushButton* bannerAction() const {
        return launcher->findChild<QPushButton*>(QStringLiteral("errorAction"));
    }
    // The banner's button as shown; empty while there is none.
    QString bannerActionTitle() const {
        return bannerAction() && bannerAction()->isVisible() ? bannerAction()->text() : QString();
    }

    void fillLogin(const QString& password) {
        UserInput::retype(field("host"), server.host());
        UserInput::retype(field("port"), QString::number(server.port()));
        UserInput::retype(field("username"), TestServer::userName());
        UserInput::retype(field("password"), password);
    }
    // Clicks "Choose…", types the path into the file dialog and presses Return.
    void chooseKey(const QString& path) {
        UserInput::click(button("chooseKey"));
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
    // The client key's file, as a person keeps it on their disk.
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
    void clickRow(int row, Qt::MouseButton mouseButton = Qt::LeftButton) {
        QWidget* viewport = launcher->list()->viewport();
        const QPoint point =
            launcher->list()->visualRect(launcher->list()->model()->index(row, 0)).center();
        QTest::mouseClick(launcher->windowHandle(), mouseButton, {},
                          viewport->mapTo(launcher.get(), point));
        // A person goes on once the window has drawn the form of the selected row.
        QVERIFY(waitUntil([&] { return field("host")->height() > 0; }));
    }
};
