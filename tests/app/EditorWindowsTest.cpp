/*
 * Tests EditorWindows, which opens and tracks editor windows keyed by RemoteFile value over one
 * connected SFTPBrowser. initTestCase connects that browser once to a fresh folder holding three
 * files whose contents are their own names. Each test gets a new EditorWindows from init, which
 * cleanup resets. The tests cover reuse of a window for an equal value, deletion and forgetting on
 * close, the save question for unsaved changes and how each answer decides, a failed save that
 * keeps the window, placement over a main window, and the title. typedInto prepares a window with
 * unsaved edits for the closing tests.
 */
#include "app/EditorWindows.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/TextFileEditorView.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// The first TextFileEditorView under the window, or null if it has none.
TextFileEditorView* editorIn(QWidget* window) {
    return window->findChild<TextFileEditorView*>();
}

} // namespace

class EditorWindowsTest : public QObject {
    Q_OBJECT

    TestServer server;
    // One connection serves every test in this class.
    SFTPBrowser browser;
    QString folder;
    // Recreated in init so that window counts start at zero in each test.
    std::unique_ptr<EditorWindows> windows;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // A window on a new file holding "kept", with "typed " typed in front.
    QWidget* typedInto(const QString& name) {
        server.writeFile(at(name), "kept");
        QWidget* window = windows->open(listed(browser, name));
        TextFileEditorView* editor = editorIn(window);
        if (!QTest::qWaitForWindowActive(window) || !waitUntil([&] {
                return editor->model().phase().kind == FileEditorModel::Phase::Kind::editing;
            }))
            return nullptr;
        QTest::keyClicks(editor->codeView(), QStringLiteral("typed "));
        return window;
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("editor-windows"));
        // Contents equal names; the name with "[*]" exercises the title test.
        for (const char* name : {"a.txt", "b.txt", "odd [*] name.txt"})
            server.writeFile(at(QLatin1String(name)), name);
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(browser.isConnected());
    }

    void init() { windows = std::make_unique<EditorWindows>(browser); }
    void cleanup() { windows.reset(); }

    void oneWindowPerFileValue() {
        const RemoteFile a = listed(browser, QStringLiteral("a.txt"));
        const RemoteFile b = listed(browser, QStringLiteral("b.txt"));
        QWidget* first = windows->open(a);
        QVERIFY(QTest::qWaitForWindowActive(first));
        QCOMPARE(windows->count(), 1);
        // windowFor finds the window by the same value that opened it.
        QCOMPARE(windows->windowFor(a), first);
        TextFileEditorView* editor = editorIn(first);
        QCOMPARE(editor->model().file(), a);
        QVERIFY(waitUntil(
            [&] { return editor->codeView()->toPlainText() == QStringLiteral("a.txt"); }));

        QWidget* second = windows->open(b);
        QVERIFY(second != first);
        QCOMPARE(windows->count(), 2);
        QVERIFY(QTest::qWaitForWindowActive(second));

        // An equal value, listed again, brings the first window back instead of a third.
        QCOMPARE(windows->open(listed(browser, QStringLiteral("a.txt"))), first);
        QCOMPARE(windows->count(), 2);
        QVERIFY(QTest::qWaitForWindowActive(first));
        // The same editor widget comes back, not a rebuilt one.
        QCOMPARE(editorIn(first), editor);

        // Another value of the same path (a later listing with another size) is another window.
        RemoteFile grown = a;
        // a.txt holds 5 bytes, so grown has size 6 and no longer equals a.
        grown.size = *a.size + 1;
        QWidget* third = windows->open(grown);
        QVERIFY(third != first);
        QCOMPARE(windows->count(), 3);
    }

    void closingDeletesAndForgets() {
        const RemoteFile a = listed(browser, QStringLiteral("a.txt"));
        QPointer<QWidget> window = windows->open(a);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TextFileEditorView* editor = editorIn(window);
        // Once loading ends, the untouched editor has nothing to save.
        QVERIFY(waitUntil(
            [&] { return editor->model().phase().kind != FileEditorModel::Phase::Kind::loading; }));

        // Nothing unsaved: the window closes without asking.
        QVERIFY(window->close());
        // No question was created for a clean editor.
        QCOMPARE(editor->closeQuestion(), nullptr);
        // Flushes deferred deletions so that the QPointer sees the deleted window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(windows->count(), 0);
        QCOMPARE(windows->windowFor(a), nullptr);

        // After being forgotten, the same value opens a new window, which loads the content again.
        QWidget* again = windows->open(a);
        QVERIFY(again);
        QCOMPARE(windows->count(), 1);
        QVERIFY(waitUntil(
            [&] { return editorIn(again)->codeView()->toPlainText() == QStringLiteral("a.txt"); }));
    }

    // A window with unsaved changes asks before it closes, and its answer decides.
    void closingWithUnsavedChangesAsks_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QByteArray>("onServer");
        QTest::newRow("Escape keeps it") << QStringLiteral("escape") << false << QByteArray("kept");
        QTest::newRow("Cancel keeps it") << QStringLiteral("cancel") << false << QByteArray("kept");
        QTest::newRow("Don't Save discards")
            << QStringLiteral("discard") << true << QByteArray("kept");
        QTest::newRow("Return saves")
            << QStringLiteral("return") << true << QByteArray("typed kept");
        QTest::newRow("Save saves") << QStringLiteral("save") << true << QByteArray("typed kept");
    }
    void closingWithUnsavedChangesAsks() {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(QByteArray, onServer);
        // A file per answer, e.g. ask-escape.txt, so rows do not share state on the server.
        const QString name = QStringLiteral("ask-%1.txt").arg(answer);
        QPointer<QWidget> window = typedInto(name);
        QVERIFY(window);
        TextFileEditorView* editor = editorIn(window);

        // As the window manager's close button does.
        QVERIFY(!window->close());
        QMessageBox* question = editor->closeQuestion();
        QVERIFY(question);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QCOMPARE(question->text(),
                 QStringLiteral("Save changes to “") + name + QStringLiteral("” before closing?"));
        // Save is the default button, which is why Return saves.
        QCOMPARE(question->defaultButton(), question->button(QMessageBox::Save));
        QCOMPARE(question->button(QMessageBox::Discard)->text(), QStringLiteral("Don’t Save"));
        QCOMPARE(question->windowModality(), Qt::WindowModal);
        if (answer == QLatin1String("escape"))
            QTest::keyClick(question, Qt::Key_Escape);
        else if (answer == QLatin1String("return"))
            QTest::keyClick(question, Qt::Key_Return);
        else if (answer == QLatin1String("cancel"))
            QTest::mouseClick(question->button(QMessageBox::Cancel), Qt::LeftButton);
        else if (answer == QLatin1String("discard"))
            QTest::mouseClick(question->button(QMessageBox::Discard), Qt::LeftButton);
        else
            QTest::mouseClick(question->button(QMessageBox::Save), Qt::LeftButton);

        if (closes) {
            // Deferred deletions are flushed inside the poll because the save finishes
            // asynchronously before the window is deleted.
            QVERIFY(waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return window.isNull();
            }));
            QCOMPARE(windows->count(), 0);
        } else {
            // A short wait gives a wrongly scheduled close time to happen before the window is
            // checked.
            QTest::qWait(50);
            QVERIFY(window && window->isVisible());
            QVERIFY(editor->model().hasUnsavedChanges());
            QCOMPARE(editor->codeView()->toPlainText(), QStringLiteral("typed kept"));
        }
        // The server content shows whether a save ran.
        QCOMPARE(server.readFile(at(name)), onServer);
    }

    void aFailedSaveKeepsTheWindow() {
        const QString name = QStringLiteral("unreachable.txt");
        QPointer<QWidget> window = typedInto(name);
        QVERIFY(window);
        TextFileEditorView* editor = editorIn(window);

        // The connection is gone by the time the user answers.
        server.killSessions();
        QVERIFY(!window->close());
        QVERIFY(QTest::qWaitForWindowExposed(editor->closeQuestion()));
        QTest::keyClick(editor->closeQuestion(), Qt::Key_Return);
        // The model records the failure, and the window must stay open with the text intact.
        QVERIFY(waitUntil([&] { return editor->model().saveError().has_value(); }));
        QTest::qWait(50);
        QVERIFY(window && window->isVisible());
        QCOMPARE(editor->footerMessage(),
                 QStringLiteral("Server rejected the write to “unreachable.txt”. This location may "
                                "be read-only"));
        QCOMPARE(editor->codeView()->toPlainText(), QStringLiteral("typed kept"));
        // The server file still holds the original content.
        QCOMPARE(server.readFile(at(name)), QByteArray("kept"));

        // Reconnected, the next close saves and goes.
        await(browser.disconnect());
        await(browser.connect(folder));
        // The changes are still unsaved, so the close asks again; now the save succeeds and the
        // window goes.
        QVERIFY(!window->close());
        QTest::keyClick(editor->closeQuestion(), Qt::Key_Return);
        QVERIFY(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        }));
        QCOMPARE(server.readFile(at(name)), QByteArray("typed kept"));
    }

    // A save gives the listed file a new size; opening the file from the list again brings its
    // window forward instead of a second one.
    void aSavedFileOpensItsOwnWindowAgain() {
        const QString name = QStringLiteral("saved.txt");
        QPointer<QWidget> window = typedInto(name);
        QVERIFY(window);
        const RemoteFile before = *entryNamed(browser, name);
        // Ctrl+Return in the code view saves here.
        QTest::keyClick(editorIn(window)->codeView(), Qt::Key_Return, Qt::ControlModifier);
        // The listing entry changes once the browser takes the file's new size.
        QVERIFY(waitUntil([&] { return entryNamed(browser, name) != before; }));
        QCOMPARE(server.readFile(at(name)), QByteArray("typed kept"));

        // The window is now found under the updated value, and the old value no longer maps to any
        // window.
        QCOMPARE(windows->open(*entryNamed(browser, name)), window.data());
        QCOMPARE(windows->count(), 1);
        QCOMPARE(windows->windowFor(before), nullptr);
    }

    // An editor opens over the main window, whole on its screen, as large as it asks to be where
    // the screen has room.
    void aWindowOpensWholeOnTheMainWindowsScreen_data() {
        // Rectangles near opposite corners, so the placement must keep the editor on screen on
        // either side.
        QTest::addColumn<QRect>("mainWindow");
        QTest::newRow("main window at the top left") << QRect(20, 40, 360, 260);
        QTest::newRow("main window at the bottom right") << QRect(420, 320, 360, 260);
    }
    void aWindowOpensWholeOnTheMainWindowsScreen() {
        QFETCH(QRect, mainWindow);
        QWidget main;
        main.setGeometry(mainWindow);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // A separate EditorWindows anchored to this main window; the shared one has no main
        // window.
        EditorWindows placed(browser, &main);
        QWidget* window = placed.open(listed(browser, QStringLiteral("a.txt")));
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QRect screen = main.screen()->availableGeometry();
        // The whole frame, decorations included, lies inside the screen's available area.
        QVERIFY(screen.contains(window->frameGeometry()));
        QVERIFY(window->geometry().contains(main.geometry().center()));
        QVERIFY(window->sizeHint().width() < screen.width());
        // There is room on screen, so the window gets the full width its size hint asks for.
        QCOMPARE(window->width(), window->sizeHint().width());
    }

    void theTitleNamesTheFileAndItsPath_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("a.txt");
        // Qt would take "[*]" for its modified-state placeholder and drop it.
        QTest::newRow("placeholder in the name") << QStringLiteral("odd [*] name.txt");
    }
    void theTitleNamesTheFileAndItsPath() {
        QFETCH(QString, name);
        QWidget* window = windows->open(listed(browser, name));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The platform window's title is checked, so a dropped "[*]" would show up in the
        // comparison.
        QCOMPARE(window->windowHandle()->title(), name + QStringLiteral(" — ") + at(name));
    }
};

VORREL_TEST(EditorWindowsTest)
#include "EditorWindowsTest.moc"
