/*
 * Exercises FileListing, the list of a remote folder, against a test server. It covers selection
 * by clicks and keys, opening entries, the key map, renaming, context menus, move destinations,
 * delete prompts, overlays and drops. Each test connects a new SFTPBrowser to a fresh server
 * folder holding two folders, four visible files and one hidden file, then builds a FileSelection
 * and a FileListing that works on both. Clicks and keys mostly go through FileListing's own
 * methods rather than synthetic events. Results are checked in the shared selection, the anchor
 * and cursor, emitted signals and the server's files.
 */
#include "app/FileListing.h"
#include "app/FileSelection.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList menuItems(QMenu* menu) {
    // Separators become "|", so a whole menu compares as one list of labels.
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return items;
}

RemoteFile entry(const QString& path, bool folder) {
    // The name is the text after the last slash, so "/x.txt" gives "x.txt"; with no slash,
    // lastIndexOf gives -1 and the whole path becomes the name.
    return RemoteFile{path, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), folder, {}, {}, {}};
}

} // namespace

class FileListingTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Holds the local files that the drop tests drag onto the listing.
    QTemporaryDir local;
    // The server folder for the current test, made fresh in init.
    QString folder;
    // Declared as browser, then selection, then listing; cleanup resets them in the reverse order.
    std::unique_ptr<SFTPBrowser> browser;
    std::unique_ptr<FileSelection> selection;
    std::unique_ptr<FileListing> listing;

    // Paths inside the test folder; for example, at("alpha/inner") is the nested folder.
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QSet<QString> paths(std::initializer_list<const char*> names) const {
        QSet<QString> set;
        for (const char* name : names)
            set.insert(at(QLatin1String(name)));
        return set;
    }
    // The rectangle of the row whose text is name, or an empty rectangle if no row shows it, for
    // example after a filter.
    QRect rowRect(const QString& name) const {
        QListView* list = listing->listView();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == name)
                return list->visualRect(index);
        }
        return {};
    }
    // Calls the listing's key handler directly; the result is whether the key was handled.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        return listing->handleKey(key, modifiers, text);
    }
    // A local file holding `bytes`; its path.
    QString localFile(const QString& name, const QByteArray& bytes) const {
        QFile file(local.filePath(name));
        // A short write counts as a failure too, and qFatal stops the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a local file");
        return file.fileName();
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        folder = server.freshFolder(QStringLiteral("table"));
        server.makeFolder(at(QStringLiteral("alpha/inner")));
        server.makeFolder(at(QStringLiteral("beta")));
        // Each file holds its own name as its content.
        for (const char* name : {"a.txt", "b.txt", "c.PNG", "d.txt", ".hidden"})
            server.writeFile(at(QLatin1String(name)), name);
        browser = std::make_unique<SFTPBrowser>();
        server.fillLogin(*browser);
        // The browser is connected to the test folder before a listing is built on it.
        await(browser->connect(folder));
        selection = std::make_unique<FileSelection>();
        listing = std::make_unique<FileListing>(*browser, *selection);
        listing->resize(600, 500);
        listing->show();
        // The listing must be exposed so its rows are laid out; the double-click tests need their
        // rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(listing.get()));
        // Shown: alpha, beta, a.txt, b.txt, c.PNG, d.txt
        QCOMPARE(listing->listView()->model()->rowCount(), 6);
    }

    void cleanup() {
        // The listing goes first, since it holds the selection and browser it was built with.
        listing.reset();
        selection.reset();
        browser.reset();
    }

    void clicksSelectToggleAndExtend() {
        // A plain click selects only that row and makes it the anchor.
        listing->click(at(QStringLiteral("a.txt")), Qt::NoModifier);
        QCOMPARE(selection->paths(), paths({"a.txt"}));
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("a.txt"))));
        // Shift from a.txt to d.txt takes every row between them in list order, c.PNG included;
        // the anchor stays and the cursor moves.
        listing->click(at(QStringLiteral("d.txt")), Qt::ShiftModifier);
        QCOMPARE(selection->paths(), paths({"a.txt", "b.txt", "c.PNG", "d.txt"}));
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("a.txt"))));
        QCOMPARE(listing->cursor(), std::optional(at(QStringLiteral("d.txt"))));
        // Control+Shift on a selected row takes that row out and makes it the new anchor.
        listing->click(at(QStringLiteral("b.txt")), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(selection->paths(), paths({"a.txt", "c.PNG", "d.txt"}));
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("b.txt"))));

        // Command-click on the only selected row empties it but keeps anchor and cursor.
        listing->click(at(QStringLiteral("beta")), Qt::NoModifier);
        listing->click(at(QStringLiteral("beta")), Qt::ControlModifier);
        QVERIFY(selection->isEmpty());
        QCOMPARE(listing->cursor(), std::optional(at(QStringLiteral("beta"))));
    }

    void shiftClickWithoutAUsableStart() {
        // Nothing to start from: only the clicked row, which becomes the anchor.
        listing->click(at(QStringLiteral("b.txt")), Qt::ShiftModifier);
        QCOMPARE(selection->paths(), paths({"b.txt"}));
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("b.txt"))));
        // The anchor hidden by the filter: again only the clicked row.
        browser->setFilterText(QStringLiteral("d"));
        // The filter "d" hides b.txt, the anchor, so this Shift-click has no start either.
        listing->click(at(QStringLiteral("d.txt")), Qt::ShiftModifier);
        QCOMPARE(selection->paths(), paths({"d.txt"}));
    }

    void keyboardMoves() {
        // Down with nothing selected selects the first row; Up on the first row stays there.
        QVERIFY(key(Qt::Key_Down));
        QCOMPARE(selection->paths(), paths({"alpha"}));
        QVERIFY(key(Qt::Key_Up));
        QCOMPARE(selection->paths(), paths({"alpha"}));
        // Up with nothing selected and no cursor selects the last row.
        FileListing fresh(*browser, *selection);
        // The second listing shares the browser and selection but starts with no cursor. Clearing
        // the shared selection leaves it nothing to move from, so Up lands on the last row, d.txt.
        selection->clear();
        QVERIFY(fresh.handleKey(Qt::Key_Up, Qt::NoModifier, {}));
        QCOMPARE(selection->paths(), paths({"d.txt"}));

        // Shift extends from the anchor.
        listing->click(at(QStringLiteral("a.txt")), Qt::NoModifier);
        // Each Shift-Down moves the cursor one row and selects from anchor to cursor: first a.txt
        // to b.txt, then a.txt to c.PNG.
        QVERIFY(key(Qt::Key_Down, Qt::ShiftModifier));
        QVERIFY(key(Qt::Key_Down, Qt::ShiftModifier));
        QCOMPARE(selection->paths(), paths({"a.txt", "b.txt", "c.PNG"}));
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("a.txt"))));

        // With the anchor filtered out, Shift-Down moves the cursor and keeps the selection.
        browser->setFilterText(QStringLiteral("b"));
        // The filter "b" leaves only beta and b.txt shown, hiding both the anchor a.txt and the
        // cursor c.PNG; Shift-Down then brings the cursor to beta.
        const QSet<QString> held = selection->paths();
        QVERIFY(key(Qt::Key_Down, Qt::ShiftModifier));
        QCOMPARE(selection->paths(), held);
        QCOMPARE(listing->cursor(), std::optional(at(QStringLiteral("beta"))));
    }

    void openingFoldersAndFiles() {
        // editorRequested carries the RemoteFile as its first argument.
        QSignalSpy editor(listing.get(), &FileListing::editorRequested);
        listing->click(at(QStringLiteral("alpha")), Qt::NoModifier);
        QVERIFY(key(Qt::Key_Return)); // handled, but a folder is not opened by Return
        // A short wait gives any navigation time to start before the path is checked.
        QTest::qWait(50);
        QCOMPARE(browser->currentPath(), folder);

        // A double-click on the image file emits nothing, and one on d.txt emits once, with that
        // entry.
        QTest::mouseDClick(listing->listView()->viewport(), Qt::LeftButton, {},
                           rowRect(QStringLiteral("c.PNG")).center());
        QCOMPARE(editor.count(), 0);
        QTest::mouseDClick(listing->listView()->viewport(), Qt::LeftButton, {},
                           rowRect(QStringLiteral("d.txt")).center());
        QCOMPARE(editor.count(), 1);
        QCOMPARE(editor.first().first().value<RemoteFile>().name, QStringLiteral("d.txt"));

        listing->click(at(QStringLiteral("alpha")), Qt::NoModifier);
        // Right on a selected folder navigates into it; Left then goes back to the parent.
        QVERIFY(key(Qt::Key_Right));
        QVERIFY(waitUntil([&] { return browser->currentPath() == at(QStringLiteral("alpha")); }));
        // A new folder drops anchor and cursor.
        QCOMPARE(listing->cursor(), std::nullopt);
        QVERIFY(key(Qt::Key_Left));
        QVERIFY(waitUntil([&] { return browser->currentPath() == folder; }));
    }

    void theKeyboardMap() {
        QSignalSpy file(listing.get(), &FileListing::newFileRequested);
        QSignalSpy newFolder(listing.get(), &FileListing::newFolderRequested);
        QSignalSpy upload(listing.get(), &FileListing::uploadRequested);
        // Control+A selects all six shown rows, with the first row as anchor and the last as
        // cursor.
        QVERIFY(key(Qt::Key_A, Qt::ControlModifier));
        QCOMPARE(selection->size(), 6);
        QCOMPARE(listing->anchor(), std::optional(at(QStringLiteral("alpha"))));
        QCOMPARE(listing->cursor(), std::optional(at(QStringLiteral("d.txt"))));
        // The text "." with Shift held is what turns on hidden files.
        QVERIFY(key(Qt::Key_Period, Qt::ShiftModifier, QStringLiteral(".")));
        QVERIFY(browser->showHidden());
        QVERIFY(key(Qt::Key_F, Qt::NoModifier, QStringLiteral("f")));
        QVERIFY(key(Qt::Key_D, Qt::NoModifier, QStringLiteral("d")));
        QVERIFY(key(Qt::Key_U, Qt::NoModifier, QStringLiteral("u")));
        // Only the total is checked: three presses of f, d and u must give three signals between
        // them.
        QCOMPARE(file.count() + newFolder.count() + upload.count(), 3);
        // An unmapped letter returns false, leaving the key to be handled elsewhere.
        QVERIFY(!key(Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")));
        // "r" without a current entry is not handled.
        FileListing fresh(*browser, *selection);
        // A fresh listing with an empty selection has no current entry, so both the rename key and
        // the delete key are declined.
        selection->clear();
        QVERIFY(!fresh.handleKey(Qt::Key_R, Qt::NoModifier, QStringLiteral("r")));
        QVERIFY(!fresh.handleKey(Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04")));
        // Escape disconnects.
        QVERIFY(key(Qt::Key_Escape));
        QVERIFY(waitUntil([&] { return !browser->isConnected(); }));
    }

    void renamingThroughThePrompt() {
        listing->click(at(QStringLiteral("a.txt")), Qt::NoModifier);
        QVERIFY(key(Qt::Key_R, Qt::NoModifier, QStringLiteral("r")));
        // The prompt is a child of the listing, found by its object name, and its field comes
        // filled with the current name.
        auto* dialog = listing->findChild<QDialog*>(QStringLiteral("renameDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename"));
        QVERIFY(dialog->findChild<QLabel*>()->text() ==
                QStringLiteral("Enter a new name for “a.txt”."));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameField"));
        QCOMPARE(field->text(), QStringLiteral("a.txt"));
        field->setText(QStringLiteral("renamed.txt"));
        // Return confirms the new name; the server folder is then checked straight on disk with
        // QFileInfo.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return QFileInfo::exists(at(QStringLiteral("renamed.txt"))); }));
    }

    void contextMenus() {
        listing->click(at(QStringLiteral("a.txt")), Qt::NoModifier);
        listing->click(at(QStringLiteral("b.txt")), Qt::ControlModifier);
        // The menu for a row inside the selection speaks for the whole selection; the unique_ptr
        // deletes the returned menu.
        std::unique_ptr<QMenu> several(listing->contextMenu(at(QStringLiteral("a.txt"))));
        QCOMPARE(menuItems(several.get()),
                 (QStringList{QStringLiteral("Download 2 Items…"), QStringLiteral("|"),
                              QStringLiteral("Delete 2 Items")}));
        // An unselected row while two others are selected offers its own items.
        std::unique_ptr<QMenu> single(listing->contextMenu(at(QStringLiteral("d.txt"))));
        QCOMPARE(menuItems(single.get()),
                 (QStringList{QStringLiteral("Download…"), QStringLiteral("|"),
                              QStringLiteral("Rename…"), QStringLiteral("Edit Permissions…"),
                              QStringLiteral("Move to…"), QStringLiteral("|"),
                              QStringLiteral("Delete")}));
        QSignalSpy download(listing.get(), &FileListing::downloadRequested);
        // The first action is Download…, which must emit downloadRequested with the row's entry.
        single->actions().first()->trigger();
        QCOMPARE(download.first().first().value<RemoteFile>().name, QStringLiteral("d.txt"));
    }

    void moveDestinations() {
        const QVector<RemoteFile> rootEntries{entry(QStringLiteral("/x.txt"), false)};
        // A file at the root has no other folders beside it and no parent folder, so the list is
        // empty.
        QVERIFY(FileListing::moveDestinations(rootEntries, rootEntries[0], QStringLiteral("/"))
                    .isEmpty());
        const QVector<RemoteFile> deep{entry(QStringLiteral("/a/b/.cache"), true),
                                       entry(QStringLiteral("/a/b/me"), true),
                                       entry(QStringLiteral("/a/b/f"), false)};
        // Moving me out of /a/b: .cache is offered even though it is hidden, while me itself and
        // the file f are not, and Parent Folder comes last with /a.
        const auto destinations =
            FileListing::moveDestinations(deep, deep[1], QStringLiteral("/a/b"));
        QCOMPARE(destinations, (QVector<QPair<QString, QString>>{
                                   {QStringLiteral(".cache"), QStringLiteral("/a/b/.cache")},
                                   {QStringLiteral("Parent Folder"), QStringLiteral("/a")}}));
        // With no entries in /a, the parent offered is the root.
        QCOMPARE(FileListing::moveDestinations({}, deep[2], QStringLiteral("/a")).last().second,
                 QStringLiteral("/"));

        // Through the real menu: "Parent Folder" moves one level up.
        await(browser->navigate(at(QStringLiteral("alpha"))));
        // Inside alpha, the only action with a submenu in inner's menu is the one for moving.
        std::unique_ptr<QMenu> menu(listing->contextMenu(at(QStringLiteral("alpha/inner"))));
        QMenu* moveTo = nullptr;
        for (QAction* action : menu->actions())
            if (action->menu())
                moveTo = action->menu();
        QVERIFY(moveTo);
        QCOMPARE(moveTo->actions().last()->text(), QStringLiteral("Parent Folder"));
        // Triggering Parent Folder moves inner out of alpha and into the test folder.
        moveTo->actions().last()->trigger();
        QVERIFY(waitUntil([&] { return QFileInfo::exists(at(QStringLiteral("inner"))); }));
    }

    void deleteConfirmation_data() {
        QTest::addColumn<QVector<RemoteFile>>("targets");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("one file") << QVector<RemoteFile>{entry(QStringLiteral("/f"), false)}
                                  << QStringLiteral("Delete “f”?")
                                  << QStringLiteral("This can't be undone.");
        // A single folder gets its own warning, and a group that includes any folder mentions the
        // folders' contents.
        QTest::newRow("one folder")
            << QVector<RemoteFile>{entry(QStringLiteral("/d"), true)}
            << QStringLiteral("Delete “d”?")
            << QStringLiteral(
                   "This folder and everything in it will be deleted. This can't be undone.");
        QTest::newRow("two files")
            << QVector<RemoteFile>{entry(QStringLiteral("/f"), false),
                                   entry(QStringLiteral("/g"), false)}
            << QStringLiteral("Delete 2 items?")
            << QStringLiteral("These items will be deleted. This can't be undone.");
        QTest::newRow("with a folder")
            << QVector<RemoteFile>{entry(QStringLiteral("/f"), false),
                                   entry(QStringLiteral("/g"), false),
                                   entry(QStringLiteral("/d"), true)}
            << QStringLiteral("Delete 3 items?")
            << QStringLiteral("These items, including any folders and their contents, will be "
                              "deleted. This can't be undone.");
    }
    void deleteConfirmation() {
        QFETCH(QVector<RemoteFile>, targets);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Title and message come from static helpers, so they are checked without opening a box.
        QCOMPARE(FileListing::deleteTitle(targets), title);
        QCOMPARE(FileListing::deleteMessage(targets), message);
    }

    void deletingEmptiesTheSelectionAndRemoves() {
        listing->click(at(QStringLiteral("a.txt")), Qt::NoModifier);
        listing->click(at(QStringLiteral("beta")), Qt::ControlModifier);
        // Control+D with a file and a folder selected opens the confirmation, worded like the
        // "with a folder" data row.
        QVERIFY(key(Qt::Key_D, Qt::ControlModifier, QStringLiteral("\x04")));
        auto* box = listing->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Delete 2 items?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("These items, including any folders and their contents, will be "
                                "deleted. This can't be undone."));
        // Clicking the default button confirms, and the selection must be empty at once, before
        // the removal has finished.
        box->defaultButton()->click();
        QVERIFY(selection->isEmpty());
        // The wait also covers the browser being busy, so the test ends only after the delete
        // operation is over.
        QVERIFY(waitUntil([&] {
            return !QFileInfo::exists(at(QStringLiteral("a.txt"))) &&
                   !QFileInfo::exists(at(QStringLiteral("beta"))) && !browser->isBusy();
        }));
    }

    void overlaysAndDrops() {
        // A folder with rows shows no overlay.
        QCOMPARE(listing->overlay(), FileListing::Overlay::none);
        browser->setFilterText(QStringLiteral("nothing matches this"));
        QCOMPARE(listing->overlay(), FileListing::Overlay::noMatches);

        // While a drag is over the table the drop frame replaces "No Matches"; the drop still
        // uploads into the current folder.
        const QString dropped = localFile(QStringLiteral("dropped.txt"), "up");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dropped)});
        QWidget* viewport = listing->listView()->viewport();
        // Dragging local file URLs over the viewport turns on the drop frame.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QCOMPARE(listing->overlay(), FileListing::Overlay::dropFrame);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        // After the drop, the overlay goes back to No Matches, because the filter still hides
        // every row.
        QCOMPARE(listing->overlay(), FileListing::Overlay::noMatches);
        QVERIFY(
            waitUntil([&] { return server.readFile(at(QStringLiteral("dropped.txt"))) == "up"; }));

        // A Shift-drag proposes Move; the drop is taken as a copy all the same, so the source
        // keeps its files.
        const QString moved = localFile(QStringLiteral("moved.txt"), "mine");
        QMimeData moving;
        moving.setUrls({QUrl::fromLocalFile(moved)});
        // Shift proposes a move, yet both the enter event and the drop event must come back with
        // their action set to copy.
        QDragEnterEvent moveEnter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &moving,
                                  Qt::LeftButton, Qt::ShiftModifier);
        moveEnter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(viewport, &moveEnter);
        QVERIFY(moveEnter.isAccepted());
        QCOMPARE(moveEnter.dropAction(), Qt::CopyAction);
        QDropEvent moveDrop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &moving,
                            Qt::LeftButton, Qt::ShiftModifier);
        moveDrop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(viewport, &moveDrop);
        QVERIFY(moveDrop.isAccepted());
        QCOMPARE(moveDrop.dropAction(), Qt::CopyAction);
        QVERIFY(
            waitUntil([&] { return server.readFile(at(QStringLiteral("moved.txt"))) == "mine"; }));
        // A source that only moves is turned away.
        QDropEvent moveOnly(QPointF(20, 20), Qt::MoveAction, &moving, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &moveOnly);
        QVERIFY(!moveOnly.isAccepted());

        // Mime data with no URLs is refused.
        QMimeData empty;
        QDropEvent refused(QPointF(20, 20), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &refused);
        QVERIFY(!refused.isAccepted());

        // Clearing the filter and entering a new empty folder gives the empty-folder overlay
        // instead of No Matches.
        browser->setFilterText(QString());
        server.makeFolder(at(QStringLiteral("empty")));
        await(browser->navigate(at(QStringLiteral("empty"))));
        QCOMPARE(listing->overlay(), FileListing::Overlay::emptyFolder);
    }
};

VORREL_TEST(FileListingTest)
#include "FileListingTest.moc"
