/*
 * Drives a live browser window against a test SFTP server with synthetic mouse, key and drag
 * events, and checks focus, filtering, drops through overlays, tab order, keyboard navigation,
 * scroll position and the row update after an editor save. Before each test, init makes a fresh
 * remote folder holding an empty subfolder and two small text files, connects the fixture's
 * browser to it, and waits until the window is active. cleanup closes the window. Helpers map
 * remote paths to table rows so that clicks land on a row's visual centre. Navigation and
 * transfers finish asynchronously, so many checks poll with waitUntil until the browser is
 * settled.
 */
#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/TextFileEditorView.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/BrowserWindowFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

// The browser window driven as a person drives it: clicks at points inside widgets, keys where
// the window puts the focus, drags delivered to the window so that whatever lies on top of the
// table has its say.
class BrowserWindowInputTest : public QObject, BrowserWindowFixture {
    Q_OBJECT

    TestServer server;
    // Local source of the files dropped onto the table; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir local;
    // Remote folder made fresh in each init, so every test starts from the same three entries.
    QString folder;

    // Joins a name onto the test folder, e.g. "notes.txt" becomes folder + "/notes.txt".
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QListView* table() const { return view->listing()->listView(); }
    // Row index in column 0 at the position the browser reports as visible for the path, which
    // depends on the current filter and sort.
    QModelIndex rowOf(const QString& path) const {
        return table()->model()->index(browser->visibleRow(path), 0);
    }
    void clickRow(const QString& path) {
        // Scrolling first keeps visualRect inside the viewport; for a row far down, the click
        // would otherwise land outside the table.
        table()->scrollTo(rowOf(path));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(rowOf(path)).center());
    }
    // True if any dialog under the view is showing; used to prove that keystrokes did not reach a
    // command that opens a dialog.
    bool visibleDialog() const {
        const auto dialogs = view->findChildren<QDialog*>();
        return std::any_of(dialogs.begin(), dialogs.end(),
                           [](QDialog* dialog) { return dialog->isVisible(); });
    }
    // Idle means no browser operation and no transfer is running; waits combine this with their
    // own condition so that the next step starts from a quiet state.
    bool settled() const { return !browser->isBusy() && !browser->transfers().isRunning(); }

    // A drag as the window system hands it to the window: at a point of the window, to be
    // passed on to whatever widget lies there.
    bool dragOnto(QWidget* target, const QMimeData& data, bool drop) {
        // Events go to the top-level QWindow rather than to the target widget, so Qt's own
        // dispatch picks the widget under the point, overlays included.
        QWindow* window = view->window()->windowHandle();
        // The target's centre, expressed in the coordinates of the top-level window.
        const QPoint at = target->mapTo(view->window(), target->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        // As a window system does, a drop is sent only after an accepted enter; otherwise the
        // enter's answer is the result.
        if (!drop || !enter.isAccepted())
            return enter.isAccepted();
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QApplication::sendEvent(window, &dropped);
        return dropped.isAccepted();
    }

private slots:
    // The server starts once and serves every test in this class.
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        folder = server.freshFolder(QStringLiteral("input"));
        server.makeFolder(at(QStringLiteral("empty")));
        // Each file holds its own name as content, so notes.txt is 9 bytes, a size the save test
        // relies on.
        for (const char* name : {"notes.txt", "report.md"})
            server.writeFile(at(QLatin1String(name)), name);
        connectBrowser(server, folder);
        QVERIFY(showWindow());
        // The window is activated and awaited so that later focus checks do not depend on timing.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

    void cleanup() { closeWindow(); }

    void typingInTheFilterNeverRunsTableCommands() {
        auto* capsule = view->findChild<QWidget*>(QStringLiteral("filterField"));
        auto* field = view->findChild<QLineEdit*>(QStringLiteral("filter"));
        // The capsule is as wide as what it holds, the field at most 220.
        QVERIFY(field->width() <= 220);
        // The capsule takes no more room than its size hint asks for.
        QVERIFY(capsule->width() <= capsule->sizeHint().width());
        QVERIFY(capsule->width() < view->width() / 2);

        // The table has the keys after a click on a row; then the user clicks the filter's
        // capsule beside its text field, on the funnel symbol.
        clickRow(at(QStringLiteral("notes.txt")));
        QCOMPARE(QApplication::focusWidget(), table());
        // The click lands at x = 10, vertically centred, on the symbol rather than the field, yet
        // the field must still take the keys.
        QTest::mouseClick(capsule, Qt::LeftButton, {}, QPoint(10, capsule->height() / 2));
        QCOMPARE(QApplication::focusWidget(), field);
        // Keys go to whatever has focus, so letters sent to the wrong widget would reach the
        // table's shortcuts.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("vorrel-demo"));
        QCOMPARE(browser->filterText(), QStringLiteral("vorrel-demo"));
        // No dialog opened, so no typed letter was taken as a table command.
        QVERIFY(!visibleDialog());

        // Escape empties the field and leaves the connection alone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(browser->filterText(), QString());
        QVERIFY(browser->isConnected());
    }

    // One row per overlay that can cover the table.
    void dropsReachTheTableUnderItsOverlays_data() {
        QTest::addColumn<QString>("overlay");
        QTest::newRow("No Matches") << QStringLiteral("no matches");
        QTest::newRow("Empty Folder") << QStringLiteral("empty");
    }
    void dropsReachTheTableUnderItsOverlays() {
        QFETCH(QString, overlay);
        QString target = folder;
        // In the empty case the browser goes into the empty subfolder, and the upload is expected
        // to land there.
        if (overlay == QLatin1String("empty")) {
            target = at(QStringLiteral("empty"));
            await(browser->navigate(target));
            QCOMPARE(view->listing()->overlay(), FileListing::Overlay::emptyFolder);
        } else {
            // A filter that matches nothing keeps the current folder but covers the table with the
            // no-matches overlay.
            browser->setFilterText(QStringLiteral("nothing matches this"));
            QCOMPARE(view->listing()->overlay(), FileListing::Overlay::noMatches);
        }
        // A real local file with known content, so the server copy can be compared byte for byte.
        const QString dropped = local.filePath(QStringLiteral("dropped.txt"));
        QFile file(dropped);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("dropped");
        file.close();

        // A link that is no local file shows no drop frame.
        QMimeData link;
        link.setUrls({QUrl(QStringLiteral("https://example.org/file.txt"))});
        // Only the enter is sent; a web URL must be refused and must not bring up the drop frame.
        QVERIFY(!dragOnto(table(), link, false));
        QVERIFY(view->listing()->overlay() != FileListing::Overlay::dropFrame);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dropped)});
        // A local file URL is accepted on enter, and the drop frame replaces the overlay that was
        // showing.
        QVERIFY(dragOnto(table(), data, false));
        QCOMPARE(view->listing()->overlay(), FileListing::Overlay::dropFrame);
        QVERIFY(dragOnto(table(), data, true));
        // The upload is asynchronous; the test waits for the content on the server and for the
        // browser to go idle.
        QVERIFY(waitUntil([&] {
            return server.readFile(target + QStringLiteral("/dropped.txt")) == "dropped" &&
                   settled();
        }));
    }

    void theTableHasTheKeysFromTheStart() {
        // No click comes first: the table must hold focus right after the window opens.
        QCOMPARE(QApplication::focusWidget(), table());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // With nothing selected, Down selects the first row, here the folder named empty.
        QCOMPARE(view->selection().paths(), QSet<QString>{at(QStringLiteral("empty"))});
    }

    // Tab goes through the window as it reads: toolbar, path bar, filter, sort, hidden files,
    // table, preview.
    void tabFollowsTheReadingOrder() {
        using Part = QPair<QString, QWidget*>;
        // The parts in the order Tab should visit them, each found by object name or accessor.
        const QList<Part> parts{
            Part(QStringLiteral("toolbar"), static_cast<QWidget*>(view->toolBar())),
            Part(QStringLiteral("path bar"), view->findChild<QWidget*>(QStringLiteral("pathBar"))),
            Part(QStringLiteral("filter"), view->findChild<QWidget*>(QStringLiteral("filter"))),
            Part(QStringLiteral("sort"), view->findChild<QWidget*>(QStringLiteral("sort"))),
            Part(QStringLiteral("hidden files"),
                 view->findChild<QWidget*>(QStringLiteral("showHidden"))),
            Part(QStringLiteral("table"), static_cast<QWidget*>(table())),
            Part(QStringLiteral("preview"),
                 view->findChild<QWidget*>(QStringLiteral("previewPane"))),
        };
        // A missing widget fails here, with the part's name as the message.
        for (const auto& part : parts)
            QVERIFY2(part.second, qPrintable(part.first));
        // Maps a focused widget to the part that is or contains it; a null widget or anything
        // outside the list gives "other".
        const auto partOf = [&](QWidget* widget) {
            for (const auto& part : parts) {
                if (widget && (widget == part.second || part.second->isAncestorOf(widget)))
                    return part.first;
            }
            return QStringLiteral("other");
        };
        QStringList order;
        // Forty presses are enough to go around more than once; repeats are collapsed, so a
        // toolbar with several buttons counts once.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString part = partOf(QApplication::focusWidget());
            if (order.isEmpty() || order.last() != part)
                order << part;
        }
        // One full round from the table back to it.
        const int start = order.indexOf(QStringLiteral("toolbar"));
        QVERIFY2(start >= 0, qPrintable(order.join(QStringLiteral(", "))));
        QCOMPARE(order.mid(start, 7),
                 (QStringList{QStringLiteral("toolbar"), QStringLiteral("path bar"),
                              QStringLiteral("filter"), QStringLiteral("sort"),
                              QStringLiteral("hidden files"), QStringLiteral("table"),
                              QStringLiteral("preview")}));
    }

    // The arg call pads to three digits with '0', e.g. i = 7 gives folder-007.
    void leftGoesUpToTheFolderYouCameFrom() {
        // Enough folders that the one left behind lies far below the top.
        for (int i = 0; i < 120; ++i)
            server.makeFolder(at(QStringLiteral("folder-%1").arg(i, 3, 10, QLatin1Char('0'))));
        // A refresh is needed because the folders were made on the server behind the browser's
        // back.
        await(browser->refresh());
        const QString deep = at(QStringLiteral("folder-110"));
        // The click selects the row and gives the table focus; Right then opens the selected
        // folder.
        clickRow(deep);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(waitUntil([&] { return browser->currentPath() == deep && settled(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(waitUntil([&] { return browser->currentPath() == folder && settled(); }));
        // After going up, the folder just left must be selected, hold the cursor and lie within
        // the viewport, although it sits far below the top.
        QVERIFY(waitUntil([&] { return view->selection().paths() == QSet<QString>{deep}; }));
        QCOMPARE(view->listing()->cursor(), std::optional(deep));
        QVERIFY(table()->viewport()->rect().contains(table()->visualRect(rowOf(deep))));
    }

    // A folder opens at its top, and the scroll bar reaches exactly its last row.
    void aFolderOpensAtItsTop() {
        const QString big = at(QStringLiteral("big"));
        const QString other = at(QStringLiteral("other"));
        server.makeFolder(big);
        server.makeFolder(other);
        // 300 files overflow the viewport, so the scroll bar gets a range worth halving.
        for (int i = 0; i < 300; ++i)
            server.writeFile(big + QStringLiteral("/file-%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                             "x");
        for (int i = 0; i < 80; ++i)
            server.writeFile(
                other + QStringLiteral("/entry-%1.txt").arg(i, 2, 10, QLatin1Char('0')), "y");
        await(browser->navigate(big));
        // Processing events lets the view lay out its rows so that the scroll bar's maximum is
        // set.
        QCoreApplication::processEvents();
        QScrollBar* bar = table()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        // Confirms the scroll really moved, so the later check for 0 means something.
        QVERIFY(bar->value() > 0);
        await(browser->navigate(other));
        // Waits until the model shows the 80 entries of the other folder before checking the
        // scroll position.
        QVERIFY(waitUntil([&] { return table()->model()->rowCount() == 80; }));
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        QCOMPARE(table()->indexAt(QPoint(4, 4)).row(), 0);
        // At the maximum, the last row (index 79) must be fully inside the viewport, so no row is
        // cut off or left unreachable.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect last = table()->visualRect(table()->model()->index(79, 0));
        QVERIFY(table()->viewport()->rect().contains(last));
    }

    // A save from an editor window shows in the table at once: the row's size is the new one.
    void aSavedFileUpdatesItsRow() {
        const RemoteFile notes = listed(*browser, QStringLiteral("notes.txt"));
        // 9 bytes is the length of "notes.txt", the content written in init.
        QCOMPARE(notes.size, std::optional<quint64>(9));
        TextFileEditorView editor(notes, browser.get());
        editor.show();
        // Keys typed before the editor reaches its editing phase would be lost.
        QVERIFY(waitUntil(
            [&] { return editor.model().phase().kind == FileEditorModel::Phase::Kind::editing; }));
        // Typed at the start, 7 characters make the file 9 + 7 = 16 bytes, "longer notes.txt".
        QTest::keyClicks(editor.codeView(), QStringLiteral("longer "));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        // The row must show the new size without any refresh call from the test.
        QVERIFY(waitUntil([&] {
            const auto shown = entryNamed(*browser, QStringLiteral("notes.txt"));
            return shown && shown->size == std::optional<quint64>(16);
        }));
        QCOMPARE(server.readFile(at(QStringLiteral("notes.txt"))), QByteArray("longer notes.txt"));
    }
};

VORREL_TEST(BrowserWindowInputTest)
#include "BrowserWindowInputTest.moc"
