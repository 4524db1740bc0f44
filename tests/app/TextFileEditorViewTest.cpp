/*
 * Exercises the text editor window against a live TestServer through one SFTPBrowser, connected
 * once in initTestCase. It covers loading, the unsaved dot, the Revert and Save buttons and their
 * shortcuts, and byte-exact saving of line endings and special characters. It also covers palette
 * switches, read-only and unreadable files, background layout of long files, and the footer during
 * and after a save. Each test writes its own file into the shared folder, lists it through the
 * browser, shows a view and waits with loaded() until the model leaves the loading phase.
 * pauseSessions holds the server mid-request so in-flight states can be seen.
 */
#include "editor/TextFileEditorView.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/DarkPalette.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "widgets/ContentUnavailableView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <sys/stat.h>

namespace {

using Kind = FileEditorModel::Phase::Kind;

// Remembers the keys that reached a widget, which are the ones no shortcut took first.
class KeyPresses : public QObject {
public:
    // Key codes in arrival order, taken only from KeyPress events.
    QList<int> keys;

protected:
    // Returns false so every key still goes on to the editor; only the codes are recorded.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

// Reads the small label the view places inside a button to show its shortcut.
QString hintOf(QPushButton* button) {
    return button->findChild<QLabel*>(QStringLiteral("shortcutHint"))->text();
}

} // namespace

class TextFileEditorViewTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Shared by all tests; it stays connected to the folder set in initTestCase.
    SFTPBrowser browser;
    QString folder;

    // Every path the tests use lies in the fresh folder made by initTestCase.
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Changes the mode on the server's disk directly, behind the browser, so an entry listed
    // earlier keeps its old permissions.
    void chmod(const QString& name, mode_t mode) const {
        ::chmod(QFile::encodeName(at(name)).constData(), mode);
    }

    // A view on screen, in the active window (its shortcuts answer only there).
    std::unique_ptr<TextFileEditorView> shown(const RemoteFile& file) {
        auto view = std::make_unique<TextFileEditorView>(file, &browser);
        view->show();
        view->activateWindow();
        return view;
    }
    // Both waits are needed: shortcuts answer only in the active window, and the model starts in
    // the loading phase.
    static bool loaded(TextFileEditorView& view) {
        return QTest::qWaitForWindowActive(&view) &&
               waitUntil([&] { return view.model().phase().kind != Kind::loading; });
    }

    // The enabled state is checked only when the buttons should be shown, since hidden buttons may
    // be in either state.
    static void expectButtons(TextFileEditorView& view, bool shown, bool enabled) {
        for (QPushButton* button : {view.revertButton(), view.saveButton()}) {
            QCOMPARE(button->isVisibleTo(&view), shown);
            if (shown)
                QCOMPARE(button->isEnabled(), enabled);
        }
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("editor-view"));
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(browser.isConnected());
    }

    void cleanup() {
        // A failed step must not leave the server stopped for the next test.
        server.resumeSessions();
    }

    void typingMarksUnsavedChangesUntilTypedBack() {
        server.writeFile(at(QStringLiteral("notes.py")), "print(1)\n");
        const auto view = shown(listed(browser, QStringLiteral("notes.py")));
        QVERIFY(loaded(*view));
        CodeTextEditor* code = view->codeView();
        QCOMPARE(view->currentPage(), code);
        QCOMPARE(code->toPlainText(), QStringLiteral("print(1)\n"));
        QCOMPARE(code->language(), std::optional(QStringLiteral("python")));
        QVERIFY(!code->isReadOnly());
        QCOMPARE(code->accessibleName(), QStringLiteral("File contents"));
        QCOMPARE(view->headerName(), QStringLiteral("notes.py"));
        QCOMPARE(view->headerPath(), at(QStringLiteral("notes.py")));
        QVERIFY(!view->readOnlyBadge()->isVisibleTo(view.get()));
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
        QCOMPARE(view->unsavedDot()->accessibleName(), QStringLiteral("Unsaved changes"));
        QCOMPARE(hintOf(view->revertButton()), QStringLiteral("Ctrl+R"));
        QCOMPARE(hintOf(view->saveButton()), QStringLiteral("Ctrl+Return"));
        QCOMPARE(view->revertButton()->accessibleName(), QStringLiteral("Revert"));
        QCOMPARE(view->saveButton()->accessibleName(), QStringLiteral("Save"));
        expectButtons(*view, true, false);

        // The cursor starts at the beginning, so the text becomes abcprint(1) and differs from the
        // original.
        QTest::keyClicks(code, QStringLiteral("abc"));
        QCOMPARE(view->model().text(), code->toPlainText());
        QVERIFY(view->model().text() != view->model().originalText());
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));
        expectButtons(*view, true, true);

        // Unsaved is judged by comparing the text with the original, not by counting edits, so
        // deleting the three letters clears the dot and disables both buttons again.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(code, Qt::Key_Backspace);
        QCOMPARE(view->model().text(), QStringLiteral("print(1)\n"));
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
        expectButtons(*view, true, false);
    }

    // Typed into the window and saved with its button, a file comes back byte for byte but for
    // what was typed: every line ending, separator, space and mark stays as loaded.
    void typingKeepsEveryOtherByte_data() {
        // Each saved row is what the key sequence below makes of its original. The typed Return
        // comes out as \r\n in the CRLF and mixed rows, \r in the lone CR row and \n elsewhere.
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("CRLF") << QByteArray("one\r\ntwo\r\nthree\r\n")
                              << QByteArray("one\r\ntwo!\r\nthree\r\nX\r\nZ");
        QTest::newRow("lone CR") << QByteArray("one\rtwo\rthree")
                                 << QByteArray("one\rtwo!\rthreeX\rZ");
        QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n")
                               << QByteArray("a\r\nb!\nc\rd\r\nX\r\nZ");
        QTest::newRow("U+2028") << QByteArray("a\xE2\x80\xA8"
                                              "b\n")
                                << QByteArray("a\xE2\x80\xA8"
                                              "b!\nX\nZ");
        QTest::newRow("U+2029") << QByteArray("a\xE2\x80\xA9"
                                              "b\n")
                                << QByteArray("a\xE2\x80\xA9"
                                              "b!\nX\nZ");
        QTest::newRow("no-break space") << QByteArray("a\xC2\xA0"
                                                      "b\nc\n")
                                        << QByteArray("a\xC2\xA0"
                                                      "b\nc!\nX\nZ");
        QTest::newRow("tabs") << QByteArray("\tone\n\t\ttwo\n")
                              << QByteArray("\tone\n\t\ttwo!\nX\nZ");
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBFone\ntwo\n") << QByteArray("\xEF\xBB\xBFone\ntwo!\nX\nZ");
        // With no final newline, Ctrl+End lands right after two!, so X joins that line:
        // one\ntwo!X\nZ.
        QTest::newRow("no final newline") << QByteArray("one\ntwo") << QByteArray("one\ntwo!X\nZ");
        QTest::newRow("a lone CR meets an LF")
            << QByteArray("one\rX\ntwo") << QByteArray("one\r\n!two");
    }
    void typingKeepsEveryOtherByte() {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, saved);
        // The data tag names the file, so each row writes its own.
        const QString name =
            QStringLiteral("kept-%1.txt").arg(QString::fromLatin1(QTest::currentDataTag()));
        server.writeFile(at(name), original);
        const auto view = shown(listed(browser, name));
        QVERIFY(loaded(*view));
        CodeTextEditor* code = view->codeView();

        // A character typed and taken back leaves nothing unsaved.
        QTest::keyClick(code, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(code, Qt::Key_Q);
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));
        QTest::keyClick(code, Qt::Key_Backspace);
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
        QVERIFY(!view->saveButton()->isEnabled());

        // Ctrl+Home then Down puts the cursor on the second line, where ! is appended. For CRLF,
        // two becomes two!, Ctrl+End goes past the final break, and X, Return, Z add X\r\nZ.
        QTest::keyClick(code, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(code, Qt::Key_Down);
        // The original lines are one, X and two; End then Backspace removes X, leaving the cursor
        // at the start of two, so ! lands there and the file becomes one\r\n!two.
        if (QTest::currentDataTag() == QByteArray("a lone CR meets an LF")) {
            // Deleting "X" puts the CR right before the LF: one line break now.
            QTest::keyClick(code, Qt::Key_End);
            QTest::keyClick(code, Qt::Key_Backspace);
            QTest::keyClicks(code, QStringLiteral("!"));
        } else {
            QTest::keyClick(code, Qt::Key_End);
            QTest::keyClicks(code, QStringLiteral("!"));
            QTest::keyClick(code, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(code, QStringLiteral("X"));
            QTest::keyClick(code, Qt::Key_Return);
            QTest::keyClicks(code, QStringLiteral("Z"));
        }
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        // A finished save clears the unsaved state, so waiting for both means the bytes have
        // reached the server.
        QVERIFY(waitUntil(
            [&] { return !view->model().isSaving() && !view->model().hasUnsavedChanges(); }));
        QCOMPARE(server.readFile(at(name)), saved);
    }

    void aPaletteSwitchRecoloursOnly() {
        server.writeFile(at(QStringLiteral("theme.py")), "import os\n");
        const auto view = shown(listed(browser, QStringLiteral("theme.py")));
        QVERIFY(loaded(*view));
        CodeTextEditor* code = view->codeView();
        // Unsaved text typed before the switch must survive it untouched.
        QTest::keyClicks(code, QStringLiteral("x = 1  "));
        const QString edited = code->toPlainText();
        const QColor lightBackground = code->palette().color(QPalette::Base);

        // Changing the application palette makes the editor switch to the dark theme and take the
        // palette's window text colour for its text.
        QApplication::setPalette(darkPalette());
        QCOMPARE(code->themeName(), QStringLiteral("atom-one-dark"));
        QVERIFY(code->palette().color(QPalette::Base) != lightBackground);
        QCOMPARE(code->palette().color(QPalette::Text), darkPalette().color(QPalette::WindowText));
        QCOMPARE(code->toPlainText(), edited);
        QCOMPARE(view->model().text(), edited);
        QVERIFY(view->model().hasUnsavedChanges());
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));

        // Restoring the standard palette brings back the light theme and background, and leaves
        // later tests in light colours.
        QApplication::setPalette(QApplication::style()->standardPalette());
        QCOMPARE(code->themeName(), QStringLiteral("xcode"));
        QCOMPARE(code->palette().color(QPalette::Base), lightBackground);
        QCOMPARE(view->model().text(), edited);
    }

    void shortcutsRevertAndSave_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Ctrl+R reverts") << int(Qt::Key_R) << QStringLiteral("reverted");
        QTest::newRow("Ctrl+Return saves") << int(Qt::Key_Return) << QStringLiteral("saved");
        QTest::newRow("Ctrl+S is not bound") << int(Qt::Key_S) << QStringLiteral("unsaved");
    }
    void shortcutsRevertAndSave() {
        QFETCH(int, key);
        QFETCH(QString, outcome);
        // The key code names the file, so each row writes its own.
        const QString name = QStringLiteral("keys-%1.txt").arg(key);
        server.writeFile(at(name), "loaded\n");
        const auto view = shown(listed(browser, name));
        QVERIFY(loaded(*view));
        CodeTextEditor* code = view->codeView();
        QTest::keyClicks(code, QStringLiteral("typed "));
        const QString edited = code->toPlainText();
        QVERIFY(view->model().hasUnsavedChanges());

        // The filter is installed only around the one key press, so it records just whether that
        // chord reached the editor.
        KeyPresses reached;
        code->installEventFilter(&reached);
        QTest::keyClick(code, Qt::Key(key), Qt::ControlModifier);
        code->removeEventFilter(&reached);
        if (outcome == QLatin1String("unsaved")) {
            // The key went on to the text, which takes no Ctrl chord as typing.
            QVERIFY(reached.keys.contains(key));
            QCOMPARE(code->toPlainText(), edited);
            QVERIFY(view->model().hasUnsavedChanges());
            QVERIFY(!view->model().isSaving());
            QCOMPARE(server.readFile(at(name)), QByteArray("loaded\n"));
            return;
        }
        // A bound shortcut is consumed before the editor sees the key; the model must then settle
        // with nothing unsaved and nothing saving.
        QVERIFY(!reached.keys.contains(key));
        QVERIFY(waitUntil(
            [&] { return !view->model().hasUnsavedChanges() && !view->model().isSaving(); }));
        // Revert goes back to the loaded text and save keeps the edit; in both cases the server
        // file must match the editor.
        const QString expected =
            outcome == QLatin1String("saved") ? edited : QStringLiteral("loaded\n");
        QCOMPARE(view->model().text(), expected);
        QCOMPARE(code->toPlainText(), expected);
        QCOMPARE(server.readFile(at(name)), expected.toUtf8());
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
        QCOMPARE(view->model().saveError(), std::nullopt);
    }

    void aReadOnlyFileShowsTheBadgeAndRefusesTyping() {
        server.writeFile(at(QStringLiteral("locked.conf")), "key = value\n");
        // The mode changes before listing, so the listed entry already shows the file as
        // read-only.
        chmod(QStringLiteral("locked.conf"), 0444);
        const auto view = shown(listed(browser, QStringLiteral("locked.conf")));
        QVERIFY(loaded(*view));
        QCOMPARE(view->model().phase(), FileEditorModel::Phase::readOnly());
        CodeTextEditor* code = view->codeView();
        QCOMPARE(view->currentPage(), code);
        QCOMPARE(code->toPlainText(), QStringLiteral("key = value\n"));
        QCOMPARE(code->accessibleName(), QStringLiteral("File contents, read only"));
        QVERIFY(view->readOnlyBadge()->isVisibleTo(view.get()));
        QCOMPARE(view->readOnlyBadge()->findChild<QLabel*>(QStringLiteral("badgeText"))->text(),
                 QStringLiteral("Read Only"));
        // A read-only file shows neither Revert nor Save.
        expectButtons(*view, false, false);

        // Typing and Backspace both leave the text and the model unchanged.
        QTest::keyClicks(code, QStringLiteral("typed"));
        QTest::keyClick(code, Qt::Key_Backspace);
        QCOMPARE(code->toPlainText(), QStringLiteral("key = value\n"));
        QCOMPARE(view->model().text(), QStringLiteral("key = value\n"));
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
    }

    void anUnreadableFileCantBeEdited_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sentence");
        // The explicit length keeps the bytes after the embedded zero bytes in the array.
        QTest::newRow("binary") << QStringLiteral("image.png")
                                << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\xff\xfe", 12)
                                << QStringLiteral(
                                       "This file isn’t valid UTF-8 text, so it can’t be edited "
                                       "here.");
        // 5242881 is 5 × 1024 × 1024 + 1; the expected sentence shows both the size and the limit
        // rounded to 5.2 MB.
        QTest::newRow("too large")
            << QStringLiteral("large.log") << QByteArray(5242881, 'a')
            << QStringLiteral(
                   "This file is 5.2 MB — larger than the 5.2 MB limit for in-app editing.");
        // An empty byte array means nothing is written, so this file never exists on the server.
        QTest::newRow("gone") << QStringLiteral("gone.txt") << QByteArray()
                              << QStringLiteral(
                                     "That file or folder no longer exists on the server.");
    }
    void anUnreadableFileCantBeEdited() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sentence);
        // Built by hand because a file that was never written cannot be listed; otherwise the
        // listed entry replaces it.
        RemoteFile file{at(name), name, false, {}, {}, {}};
        if (!bytes.isEmpty()) {
            server.writeFile(at(name), bytes);
            file = listed(browser, name);
        }
        const auto view = shown(file);
        QVERIFY(loaded(*view));
        // Every case ends on the unavailable page, with no buttons, badge or dot.
        QCOMPARE(view->currentPage(), view->unavailableView());
        QCOMPARE(view->unavailableView()->title(), QStringLiteral("Can’t Edit This File"));
        QCOMPARE(view->unavailableView()->description(), sentence);
        expectButtons(*view, false, false);
        QVERIFY(!view->readOnlyBadge()->isVisibleTo(view.get()));
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
    }

    // A long file is laid out in the background: "Loading…" stays until its text is in, the
    // window keeps answering, and what is typed afterwards is saved as typed.
    void aLongFileShowsLoadingUntilItsTextIsIn() {
        QByteArray bytes;
        bytes.reserve(3 * 1024 *
                      1024); // appending a built string grows the array by exactly its size
        // Lines of the form line N\r\n are appended until the text reaches 2 MiB.
        for (int i = 0; bytes.size() < 2 * 1024 * 1024; ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        const QString name = QStringLiteral("long.txt");
        server.writeFile(at(name), bytes);
        const auto view = shown(listed(browser, name));
        // The model reaches editing while the editor is still laying the text out, and the loading
        // page stays until layout finishes.
        QVERIFY(waitUntil([&] { return view->model().phase().kind == Kind::editing; }));
        QVERIFY(view->codeView()->isLoading());
        QCOMPARE(view->currentPage(), view->loadingView());
        // Layout of a large text may take long, so this wait gets 60 seconds.
        QVERIFY(waitUntil([&] { return view->currentPage() == view->codeView(); }, 60000));
        // Every \r\n ends a block and the empty text after the last one is one more block, hence
        // count('\n') + 1.
        QCOMPARE(view->codeView()->document()->blockCount(), bytes.count('\n') + 1);
        // Focus moves to the editor once the text is in, so keys typed next land there.
        QCOMPARE(QApplication::focusWidget(), view->codeView());

        QTest::keyClick(view->codeView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(view->codeView(), QStringLiteral("end"));
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil(
            [&] { return !view->model().isSaving() && !view->model().hasUnsavedChanges(); }));
        // Only the typed end is added; every \r\n of the original is saved as loaded.
        QCOMPARE(server.readFile(at(name)), bytes + "end");
    }

    void pipesAndDevicesCantBeEdited() {
        server.makeFifo(at(QStringLiteral("pipe")));
        server.makeDevice(at(QStringLiteral("zero")), 1, 5);
        for (const QString& name : {QStringLiteral("pipe"), QStringLiteral("zero")}) {
            const int since = server.sftpLog().size();
            const auto view = shown(listed(browser, name));
            QVERIFY(loaded(*view));
            QCOMPARE(view->currentPage(), view->unavailableView());
            QCOMPARE(view->unavailableView()->title(), QStringLiteral("Can’t Edit This File"));
            QCOMPARE(view->unavailableView()->description(),
                     QStringLiteral("“") + name +
                         QStringLiteral("” isn’t a regular file (it’s a device, pipe or socket), "
                                        "so it can’t be read."));
            // No open request for either entry reaches the server; the view turns them away
            // without reading.
            QVERIFY(!server.sftpLog().mid(since).contains(QStringLiteral("open \"")));
        }
    }

    void theFooterFollowsASaveInFlightAndItsFailure() {
        const QString name = QStringLiteral("footer.txt");
        server.writeFile(at(name), "first\n");
        const RemoteFile file = listed(browser, name);

        // The window opens while the server holds the read.
        server.pauseSessions();
        const auto view = shown(file);
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // While the read is held, the loading page shows and the buttons stay hidden.
        QCOMPARE(view->currentPage(), view->loadingView());
        QCOMPARE(view->loadingView()->findChild<QLabel*>()->text(), QStringLiteral("Loading…"));
        expectButtons(*view, false, false);
        server.resumeSessions();
        QVERIFY(loaded(*view));
        QCOMPARE(view->currentPage(), view->codeView());
        // A successful load leaves the footer empty.
        QCOMPARE(view->footerMessage(), QString());

        // Typed at the start of the text, so the saved file reads more first.
        QTest::keyClicks(view->codeView(), QStringLiteral("more "));
        server.pauseSessions();
        view->saveButton()->click();
        // isSaving is already true when click returns, before the server has answered.
        QVERIFY(view->model().isSaving());
        QCOMPARE(view->footerMessage(), QStringLiteral("Saving…"));
        // During the save the buttons stay visible but disabled, and the dot stays until the save
        // succeeds.
        expectButtons(*view, true, false);
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));
        server.resumeSessions();
        QVERIFY(waitUntil([&] { return !view->model().isSaving(); }));
        QCOMPARE(view->footerMessage(), QString());
        QCOMPARE(server.readFile(at(name)), QByteArray("more first\n"));

        // Still listed as writable, but the server now refuses the write.
        chmod(name, 0444);
        // The footer must equal this sentence exactly, with nothing after it.
        const QString refused =
            QStringLiteral("Server rejected the write to “footer.txt”. This location may be "
                           "read-only");
        QTest::keyClicks(view->codeView(), QStringLiteral("again "));
        view->saveButton()->click();
        QVERIFY(waitUntil([&] { return !view->model().isSaving(); }));
        QCOMPARE(view->footerMessage(), refused);
        QVERIFY(view->unsavedDot()->isVisibleTo(view.get()));
        // A failed save keeps the changes unsaved and leaves both buttons enabled for another try.
        expectButtons(*view, true, true);

        // The next save takes the sentence away while it runs, and brings it back on failure.
        server.pauseSessions();
        view->saveButton()->click();
        QCOMPARE(view->footerMessage(), QStringLiteral("Saving…"));
        server.resumeSessions();
        QVERIFY(waitUntil([&] { return !view->model().isSaving(); }));
        QCOMPARE(view->footerMessage(), refused);

        // Revert clears the failure message and restores the last saved text, not the text first
        // loaded; the server file is untouched.
        view->revertButton()->click();
        QCOMPARE(view->footerMessage(), QString());
        QCOMPARE(view->codeView()->toPlainText(), QStringLiteral("more first\n"));
        QVERIFY(!view->unsavedDot()->isVisibleTo(view.get()));
        expectButtons(*view, true, false);
        QCOMPARE(server.readFile(at(name)), QByteArray("more first\n"));
    }
};

VORREL_TEST(TextFileEditorViewTest)
#include "TextFileEditorViewTest.moc"
