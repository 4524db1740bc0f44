/*
 * End-to-end test that drives the whole application through its real windows, against a test SFTP
 * server, a temporary local folder and a file chooser that answers from the test. Each slot builds
 * its own application object, and settings the application stores carry over from one start to the
 * next unless forgetSettings clears them. The main walk saves a server, connects, browses to a
 * per-process folder, edits a file, uploads and downloads through the chooser stub, disconnects
 * and quits. The other slots check the first start, the launcher's layout, restored geometry, the
 * View menu switch and agent sign-in across a restart. Slots run in declaration order and share
 * the server, the remote folder, the chooser answers and the screenshot counter.
 */
#include "app/BrowserView.h"
#include "app/ContentView.h"
#include "app/EditorWindows.h"
#include "app/FileChooser.h"
#include "app/FileListing.h"
#include "app/VorrelApp.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/PreviewDirectory.h"
#include "editor/TextFileEditorView.h"
#include "git/GitBadge.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/TestAgent.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

// Answers the browser window's choosers with whatever the test has put here by then.
struct ChooserAnswers {
    // What chooseFolder hands back; left empty, the caller receives std::nullopt.
    std::optional<QString> folder;
    // What chooseFilesOrFolders hands back; an empty list is passed on as it is.
    QStringList files;
};

// Calls its callback at once, inside the call, with the answers as they stand at that moment, so a
// test must set the answers before it triggers Upload or Download.
class AnsweringChooser : public FileChooser {
public:
    explicit AnsweringChooser(ChooserAnswers& answers)
        : m_answers(answers) {}
    void chooseFolder(QWidget*, const QString&, const QString&, const QString&,
                      std::function<void(std::optional<QString>)> done) override {
        done(m_answers.folder);
    }
    void chooseFilesOrFolders(QWidget*, const QString&, const QString&,
                              std::function<void(QStringList)> done) override {
        done(m_answers.files);
    }

private:
    // Held by reference, so answers changed later reach choosers made earlier; the ChooserAnswers
    // must outlive every chooser made from it.
    ChooserAnswers& m_answers;
};

// Everything the application remembers between runs, forgotten: as at the first start.
void forgetSettings() {
    // A temporary QSettings for the application's organisation and name clears every key under
    // them, and is destroyed at the end of the statement, which writes the change out.
    QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel")).clear();
}

// The form with its rows slid in or out and laid out again.
bool settled(QWidget* form) {
    // Polls until every animation below the form has stopped; the result says whether that
    // happened within waitUntil's limit.
    const bool still = waitUntil([form] {
        const auto animations = form->findChildren<QAbstractAnimation*>();
        return std::all_of(animations.begin(), animations.end(), [](QAbstractAnimation* animation) {
            return animation->state() == QAbstractAnimation::Stopped;
        });
    });
    // Delivers posted events such as layout requests, so sizes read right after this reflect the
    // final rows.
    QCoreApplication::sendPostedEvents();
    return still;
}

// An absent file reads as a fixed marker rather than as empty bytes, so a wait comparing contents
// does not match before the file exists.
QByteArray readLocal(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Local side of the transfers, holding the upload source and the downloads folder; it is
    // removed with the test object.
    QTemporaryDir local;
    // Shared with every AnsweringChooser the content view creates in the main walk.
    ChooserAnswers answers;
    // A folder in the test account's home, where the browser starts.
    QString remote;
    // Counts screenshots across all slots, so file names sort in the order they were taken.
    int step = 0;

    // Saves a picture of the window as a two-digit step and the name; with step 3 and the name
    // folder the file is 03-folder.png. Events are processed first so pending repaints and layout
    // show in the grab.
    void shoot(QWidget& window, const QString& name) {
        QDir().mkpath(QStringLiteral(VORREL_E2E_SHOTS));
        QApplication::processEvents();
        window.grab().save(QStringLiteral(VORREL_E2E_SHOTS "/%1-%2.png")
                               .arg(++step, 2, 10, QLatin1Char('0'))
                               .arg(name));
    }

    static void click(QWidget* widget) {
        QVERIFY(widget);
        // Rows of the form slide in, so a control may show a moment after what revealed it.
        QTRY_VERIFY2(widget->isVisible() && widget->isEnabled() && widget->height() > 0,
                     qPrintable(widget->objectName()));
        // A check box answers on its box and label, which sit at its left end.
        const bool checkBox = qobject_cast<QCheckBox*>(widget) != nullptr;
        // With a 300-pixel-wide check box 20 high, the click lands at (8, 10) instead of the
        // centre (150, 10), which can fall past the label.
        QTest::mouseClick(widget, Qt::LeftButton, {},
                          checkBox ? QPoint(8, widget->height() / 2) : widget->rect().center());
    }

    // The action is found by object name equal to the title, and the click goes to the button the
    // toolbar made for it, as a user's would.
    static void clickToolbar(BrowserView& view, const QString& title) {
        QAction* action = view.toolBar()->findChild<QAction*>(title);
        QVERIFY(action);
        click(view.toolBar()->widgetForAction(action));
    }

    // Matches the display text of column 0 exactly and takes the first match. The row is scrolled
    // into view first because the rectangle of a row outside the viewport would miss it.
    static void doubleClickRow(FileListing& listing, const QString& name) {
        QListView* list = listing.listView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == name) {
                list->scrollTo(index);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                                   list->visualRect(index).center());
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no row named ") + name));
    }

    // Looks only at entries the browser currently shows and returns a copy of the first whose name
    // matches, or nullopt.
    static std::optional<RemoteFile> shown(SFTPBrowser& browser, const QString& name) {
        for (const RemoteFile& entry : browser.visibleEntries()) {
            if (entry.name == name)
                return entry;
        }
        return std::nullopt;
    }
    static bool shows(SFTPBrowser& browser, const QString& name) {
        return shown(browser, name).has_value();
    }

private slots:
    // The remote folder is walk-<pid> under the test account's home, read from the local password
    // database, so processes running at once get separate folders. Because the home and the later
    // cleanup use local paths, the server must serve this machine's file system.
    void initTestCase() {
        VORREL_START_SERVER(server);
        const passwd* account = getpwnam(TestServer::userName().toLatin1().constData());
        QVERIFY(account);
        remote = QFile::decodeName(account->pw_dir) + QStringLiteral("/walk-") +
                 QString::number(::getpid());
        server.makeFolder(remote);
        server.writeFile(remote + QStringLiteral("/notes.txt"), "first line\n");
        // 70000 bytes of one repeated value, larger than a small read, which the download check
        // compares against byte for byte.
        server.writeFile(remote + QStringLiteral("/data.bin"), QByteArray(70000, '\x5a'));
    }

    // Removes the remote folder through the local file system; skipped when initTestCase stopped
    // before setting remote.
    void cleanupTestCase() {
        if (!remote.isEmpty())
            QDir(remote).removeRecursively();
    }

    // The stale file is planted before any application object exists, so only constructing
    // VorrelApp can remove it; the check right after construction expects the whole preview
    // directory gone.
    void theFirstStartShowsTheEmptyLauncherAndClearsAStalePreview() {
        QDir().mkpath(previewDirectoryPath());
        QFile stale(previewDirectoryPath() + QStringLiteral("/left-by-a-crash.txt"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        VorrelApp app;
        QVERIFY(!QFileInfo::exists(previewDirectoryPath()));
        QMainWindow& window = app.mainWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(app.contentView().launcher());
        QVERIFY(app.contentView().width() >= 620 && app.contentView().height() >= 480);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vorrel"));

        // File, View, then Help.
        const QList<QAction*> menus = window.menuBar()->actions();
        // Exactly three menus, in this order; the indices below rely on it.
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus.at(0)->text(), QStringLiteral("&File"));
        QCOMPARE(menus.at(0)->menu()->actions().size(), 1);
        QCOMPARE(menus.at(0)->menu()->actions().at(0)->text(), QStringLiteral("&Quit"));
        QCOMPARE(menus.at(0)->menu()->actions().at(0)->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+Q")));
        // View: the one switch, off.
        QCOMPARE(menus.at(1)->text(), QStringLiteral("&View"));
        const QList<QAction*> viewItems = menus.at(1)->menu()->actions();
        QCOMPARE(viewItems.size(), 1);
        QCOMPARE(viewItems.at(0)->text(), QStringLiteral("&Differentiate Without Color"));
        QVERIFY(viewItems.at(0)->isCheckable());
        QVERIFY(!viewItems.at(0)->isChecked());
        // Help: "About Vorrel", then the update command, which stays off while no update feed
        // can be checked (none is configured in a test build).
        QCOMPARE(menus.at(2)->text(), QStringLiteral("&Help"));
        QMenu* help = menus.at(2)->menu();
        const QList<QAction*> items = help->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), QStringLiteral("About Vorrel"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("Check for Updates…"));
        // The update command exists but is disabled.
        QVERIFY(!items.at(1)->isEnabled());
        shoot(window, QStringLiteral("launcher"));
    }

    // The first window holds the whole launcher, the form in its longest state and beside the
    // saved servers, with no scroll bar, and lies whole on the screen.
    void theFirstWindowHoldsTheWholeLauncher_data() {
        QTest::addColumn<bool>("savedServer");
        QTest::addColumn<bool>("longestForm");
        QTest::newRow("a new connection") << false << false;
        QTest::newRow("with a key, to be saved") << false << true;
        QTest::newRow("beside a saved server") << true << true;
    }
    // The private key choice and the save box each add rows, so clicking both reaches the form's
    // tallest state before anything is measured.
    void theFirstWindowHoldsTheWholeLauncher() {
        QFETCH(bool, savedServer);
        QFETCH(bool, longestForm);
        forgetSettings();
        VorrelApp app;
        std::optional<SavedServer> saved;
        if (savedServer) {
            ServerFields fields;
            fields.label = QStringLiteral("Kept");
            fields.host = QStringLiteral("files.example.com");
            fields.username = QStringLiteral("me");
            saved = app.store().create(fields);
            QVERIFY(saved);
        }
        QMainWindow& window = app.mainWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ServerFormView* form = app.contentView().launcher()->form();
        if (longestForm) {
            click(form->findChild<QAbstractButton*>(QStringLiteral("auth.privateKey")));
            click(form->findChild<QCheckBox*>(QStringLiteral("saveServer")));
        }
        // Measuring before the rows stop sliding would compare sizes of an unfinished layout.
        QVERIFY(settled(form));

        auto* scroll = form->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // The content's size hint is what the form needs and the viewport is what the window gives
        // it; a shortfall fails with a message such as 600×450 shown of 620×480.
        const QSize needed = scroll->widget()->sizeHint();
        const QSize shown = scroll->viewport()->size();
        QVERIFY2(shown.width() >= needed.width() && shown.height() >= needed.height(),
                 qPrintable(QStringLiteral("%1×%2 shown of %3×%4")
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(needed.width())
                                .arg(needed.height())));
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // The frame, title bar included, must lie inside the screen's available area, which leaves
        // out panels.
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        // The main walk expects exactly one saved server, so the one made here is removed.
        if (saved)
            QVERIFY(app.store().remove(*saved));
    }

    // The main window comes back where it was closed when that lies whole on a screen, and as at
    // the first start otherwise.
    void theWindowComesBackWhereItWasClosed_data() {
        QTest::addColumn<QRect>("closedAt");
        QTest::addColumn<bool>("restored");
        QTest::newRow("on the screen") << QRect(30, 50, 700, 540) << true;
        QTest::newRow("off every screen") << QRect(3000, 2000, 700, 540) << false;
        QTest::newRow("partly off the screen") << QRect(400, 300, 700, 540) << false;
    }
    void theWindowComesBackWhereItWasClosed() {
        QFETCH(QRect, closedAt);
        QFETCH(bool, restored);
        forgetSettings();
        // The geometry of the first start, which a rejected saved position must come back to.
        QRect first;
        {
            VorrelApp app;
            QMainWindow& window = app.mainWindow();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            first = window.geometry();
            // Where the user moved it to.
            window.setGeometry(closedAt);
            // Checked right away, so a later mismatch comes from restoring, not from setting.
            QCOMPARE(window.geometry(), closedAt);
            QVERIFY(window.close());
        }
        VorrelApp again;
        again.mainWindow().show();
        QVERIFY(QTest::qWaitForWindowExposed(&again.mainWindow()));
        QCOMPARE(again.mainWindow().geometry(), restored ? closedAt : first);
    }

    // View > Differentiate Without Color, chosen as a person does, switches the setting the
    // views read, and the next start finds it as it was left.
    void differentiateWithoutColorFromTheViewMenu_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("with the mouse") << false;
        QTest::newRow("with the keyboard") << true;
    }
    void differentiateWithoutColorFromTheViewMenu() {
        QFETCH(bool, keyboard);
        forgetSettings();
        // Two starts in one run: the first turns the switch on from the forgotten default, the
        // second finds it on and turns it off, leaving it off for the slots after.
        for (const bool on : {true, false}) {
            VorrelApp app;
            QMainWindow& window = app.mainWindow();
            window.show();
            // The window must be active for Alt+V to reach its menu bar.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QMenuBar* bar = window.menuBar();
            // value returns a null pointer for a missing entry instead of asserting, so the check
            // below reports it.
            QAction* viewMenu = bar->actions().value(1);
            QVERIFY(viewMenu && viewMenu->text() == QStringLiteral("&View"));
            QMenu* menu = viewMenu->menu();
            QAction* item = menu->actions().value(0);
            QVERIFY(item);
            QCOMPARE(item->isChecked(), !on);

            // Alt+V opens the View menu through the ampersand in its title.
            if (keyboard)
                QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
            else
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(viewMenu).center());
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            if (keyboard) {
                // Opening from the keyboard highlights the first item, so Return triggers it.
                QCOMPARE(menu->activeAction(), item);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            }
            // The menu closes once the item is triggered; the checks after would otherwise race
            // it.
            QVERIFY(waitUntil([&] { return !menu->isVisible(); }));
            QCOMPARE(item->isChecked(), on);
            // The setting is read from where the views read it, not only from the menu item.
            QCOMPARE(GitBadge::differentiateWithoutColor(), on);
        }
    }

    void aUserSavesConnectsEditsTransfersAndDisconnects() {
        VorrelApp app;
        // Every chooser the content view makes answers from this test's answers.
        app.contentView().setFileChooserFactory(
            [this] { return std::make_unique<AnsweringChooser>(answers); });
        QMainWindow& window = app.mainWindow();
        window.resize(1000, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A new server, saved with its password.
        ServerFormView* form = app.contentView().launcher()->form();
        click(form->findChild<QCheckBox*>(QStringLiteral("saveServer")));
        const auto type = [form](const char* field, const QString& text) {
            auto* edit = form->findChild<QLineEdit*>(QLatin1String(field));
            edit->setFocus();
            // Over whatever the field holds (the port starts at 22).
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, text);
        };
        type("label", QStringLiteral("Test server"));
        type("host", server.host());
        type("port", QString::number(server.port()));
        type("username", TestServer::userName());
        type("password", TestServer::password());
        click(form->findChild<QCheckBox*>(QStringLiteral("remember")));
        QVERIFY(form->findChild<QCheckBox*>(QStringLiteral("remember"))->isChecked());
        shoot(window, QStringLiteral("form"));
        QPushButton* connect = form->findChild<QPushButton*>(QStringLiteral("connect"));
        // The doubled ampersand shows as one literal ampersand in a button label.
        QCOMPARE(connect->text(), QStringLiteral("Save && Connect"));
        click(connect);

        SFTPBrowser& browser = app.browser();
        // The browser opens at the root, where home is one of the rows.
        QVERIFY(waitUntil([&] {
            return app.contentView().browserView() && shows(browser, QStringLiteral("home"));
        }));
        QCOMPARE(app.store().servers().size(), 1);
        QVERIFY(app.store().servers().first().rememberPassword);
        BrowserView& view = *app.contentView().browserView();
        shoot(window, QStringLiteral("connected"));

        // Down from the root to the test's folder, one double-click per level.
        QString path;
        // A remote such as /home/test/walk-42 splits into home, test and walk-42. After each
        // double-click the wait requires both the new path and an idle browser, so the next name
        // is in the listing before it is clicked.
        for (const QString& name : remote.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            doubleClickRow(*view.listing(), name);
            path += QLatin1Char('/') + name;
            QVERIFY(waitUntil([&] { return browser.currentPath() == path && !browser.isBusy(); }));
        }
        QVERIFY(waitUntil([&] { return shows(browser, QStringLiteral("notes.txt")); }));
        shoot(window, QStringLiteral("folder"));

        // Edit and save a text file; opening it again brings the same window back.
        doubleClickRow(*view.listing(), QStringLiteral("notes.txt"));
        QVERIFY(waitUntil([&] { return app.editorWindows().count() == 1; }));
        QWidget* editor =
            app.editorWindows().windowFor(*shown(browser, QStringLiteral("notes.txt")));
        QVERIFY(editor);
        auto* content = editor->findChild<TextFileEditorView*>();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Typing before the editing phase could reach a view that is still loading.
        QVERIFY(waitUntil([&] {
            return content->model().phase().kind == FileEditorModel::Phase::Kind::editing;
        }));
        CodeTextEditor* code = content->codeView();
        code->setFocus();
        // The text ends with a line break, so the cursor sits on an empty last line and the new
        // text becomes the second line. Return adds its ending in the file's existing style, here
        // LF, and Ctrl+Return then saves.
        code->moveCursor(QTextCursor::End);
        QTest::keyClicks(code, QStringLiteral("second line"));
        QTest::keyClick(code, Qt::Key_Return);
        QTest::keyClick(code, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(waitUntil([&] {
            return server.readFile(remote + QStringLiteral("/notes.txt")) ==
                   "first line\nsecond line\n";
        }));
        // Saving must also clear the unsaved state, which the quit check later depends on.
        QVERIFY(waitUntil([&] { return !content->model().hasUnsavedChanges(); }));
        shoot(*editor, QStringLiteral("editor"));
        // The main window is brought back so the double-click reaches its listing; opening the
        // same file again activates the existing editor instead of making a second one.
        window.activateWindow();
        doubleClickRow(*view.listing(), QStringLiteral("notes.txt"));
        QTRY_VERIFY(editor->isActiveWindow());
        QCOMPARE(app.editorWindows().count(), 1);

        // Upload a local file, then download a remote one.
        const QString upload = local.filePath(QStringLiteral("report.csv"));
        QFile file(upload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Eight bytes repeated 5000 times, 40000 bytes in all.
        file.write(QByteArray("a,b\n1,2\n").repeated(5000));
        file.close();
        // Set before the click because the chooser answers inside it.
        answers.files = QStringList{upload};
        // The editor was the active window; the toolbar click needs the main window in front.
        window.activateWindow();
        clickToolbar(view, QStringLiteral("Upload"));
        QVERIFY(waitUntil([&] {
            return server.readFile(remote + QStringLiteral("/report.csv")) == readLocal(upload);
        }));
        QVERIFY(waitUntil([&] { return shows(browser, QStringLiteral("report.csv")); }));
        shoot(window, QStringLiteral("uploaded"));

        const QString downloads = local.filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        answers.folder = downloads;
        // The row is selected first, and the context menu is then asked for that file.
        view.listing()->click(remote + QStringLiteral("/data.bin"), Qt::NoModifier);
        QMenu* menu = view.listing()->contextMenu(remote + QStringLiteral("/data.bin"));
        QAction* download = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Download…"))
                download = action;
        }
        QVERIFY(download);
        download->trigger();
        // The wait ends only when all 70000 bytes match what initTestCase wrote.
        QVERIFY(waitUntil([&] {
            return readLocal(downloads + QStringLiteral("/data.bin")) == QByteArray(70000, '\x5a');
        }));
        shoot(window, QStringLiteral("downloaded"));

        // Back to the launcher, the saved server listed and nothing selected.
        clickToolbar(view, QStringLiteral("Disconnect"));
        QVERIFY(waitUntil([&] { return app.contentView().launcher() != nullptr; }));
        QVERIFY(!browser.isConnected());
        // The launcher starts with nothing selected even though a saved server is listed.
        QCOMPARE(app.contentView().launcher()->selection(), std::nullopt);
        QCOMPARE(app.contentView().launcher()->list()->model()->rowCount(), 1);
        // The editor window stays open; it can no longer reach the server.
        QCOMPARE(app.editorWindows().count(), 1);
        shoot(window, QStringLiteral("disconnected"));

        // Quitting with unsaved typing asks first; keeping the window keeps everything open.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Goes onto the empty last line, giving the text checked below.
        QTest::keyClicks(code, QStringLiteral("third line"));
        // Ctrl+Q asks to quit; with unsaved typing the editor puts a question up instead of
        // closing.
        QTest::keyClick(code, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return content->closeQuestion() != nullptr; }));
        QVERIFY(QTest::qWaitForWindowExposed(content->closeQuestion()));
        shoot(*editor, QStringLiteral("quit-question"));
        QTest::keyClick(content->closeQuestion(), Qt::Key_Escape);
        // A short pause in which a quit that went ahead anyway would have closed the windows.
        QTest::qWait(50);
        QCOMPARE(app.editorWindows().count(), 1);
        QVERIFY(window.isVisible());
        QCOMPARE(code->toPlainText(), QStringLiteral("first line\nsecond line\nthird line"));

        // Not saving lets the application end. (No window manager here gives the editor its
        // activation back once the question has gone.)
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(code, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return content->closeQuestion() != nullptr; }));
        // Discarding lets the quit go on: every editor closes and the main window hides.
        QTest::mouseClick(content->closeQuestion()->button(QMessageBox::Discard), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.editorWindows().count() == 0 && !window.isVisible(); }));
        // The third line was never saved, so the server still holds the two lines saved earlier.
        QCOMPARE(server.readFile(remote + QStringLiteral("/notes.txt")),
                 QByteArray("first line\nsecond line\n"));
    }

    // Signing in with the SSH agent needs nothing from the keychain: a server saved with it
    // connects again after the application starts again. ctest runs this once more with no
    // Secret Service at all.
    void aSavedAgentServerConnectsAfterARestart() {
        TestAgent agent;
        VORREL_START_AGENT(agent);
        QString refused;
        // The agent holds the RSA client key; on refusal, refused carries the reason into the
        // failure message.
        QVERIFY2(agent.add(TestServer::clientKeyText(TestServer::ClientKey::rsa), &refused),
                 qPrintable(refused));
        std::optional<QUuid> id;
        {
            VorrelApp app;
            QMainWindow& window = app.mainWindow();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ServerFormView* form = app.contentView().launcher()->form();
            click(form->findChild<QCheckBox*>(QStringLiteral("saveServer")));
            click(form->findChild<QAbstractButton*>(QStringLiteral("auth.agent")));
            // Each field is clicked to take focus, then selected and typed over; label comes last,
            // so it holds the focus for Return below.
            for (const auto& [name, text] : {std::pair{"host", server.host()},
                                             std::pair{"port", QString::number(server.port())},
                                             std::pair{"username", TestServer::userName()},
                                             std::pair{"label", QStringLiteral("Agent server")}}) {
                auto* edit = form->findChild<QLineEdit*>(QLatin1String(name));
                click(edit);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, text);
            }
            QVERIFY(settled(form));
            shoot(window, QStringLiteral("agent-form"));
            // Return in the focused field submits the form, saving and connecting without the
            // button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(waitUntil([&] { return app.contentView().browserView() != nullptr; }));
            QCOMPARE(app.browser().authMethod(), AuthMethod::agent);
            // The id identifies the saved record after the restart.
            id = app.browser().activeServer()->id;
            // Disconnecting before closing lets the first connection end before the second
            // application starts.
            await(app.browser().disconnect());
            QVERIFY(window.close());
        }

        VorrelApp again;
        QMainWindow& window = again.mainWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QVector<SavedServer> servers = again.store().servers();
        const auto saved = std::find_if(servers.begin(), servers.end(),
                                        [&](const SavedServer& record) { return record.id == id; });
        QVERIFY(saved != servers.end());
        QCOMPARE(saved->authMethodRaw, QStringLiteral("agent"));
        // The guard removes the saved record on any return, including one from a failed check, so
        // later runs start without it.
        const auto removeSaved = qScopeGuard([&] { again.store().remove(*saved); });
        QListView* list = again.contentView().launcher()->list();
        // The row is taken at the record's position in the store's list, so this relies on the
        // launcher listing servers in the store's order.
        const QModelIndex row = list->model()->index(int(saved - servers.begin()), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ServerFormView* form = again.contentView().launcher()->form();
        // The form is read again here, and the wait lasts until it shows the chosen server.
        QVERIFY(waitUntil([&] { return form && form->server() && form->server()->id == *id; }));
        click(form->findChild<QPushButton*>(QStringLiteral("connect")));
        QVERIFY(waitUntil([&] { return again.contentView().browserView() != nullptr; }));
        QCOMPARE(again.browser().activeServer()->id, *id);
        QCOMPARE(agent.requests(13), 2);
        await(again.browser().disconnect());
    }
};

VORREL_TEST(ApplicationTest)
#include "ApplicationTest.moc"
