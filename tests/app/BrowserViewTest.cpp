/*
 * Drives a shown browser window against a test server. Each test gets a fresh folder holding a
 * subfolder, two text files and a hidden file, each file's content being its own name. The tests
 * check how selection feeds the preview pane, which entries the pane refuses, the footer counts,
 * the name prompts, cancelled and completed transfers in both directions, and the error banner.
 * The server's folder is also reached directly through the local file system, both to prepare
 * entries and to check results.
 */
#include "app/BrowserView.h"
#include "app/FileListing.h"
#include "app/TransferButton.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FilePreviewModel.h"
#include "editor/FilePreviewPane.h"
#include "editor/QuickLookPreview.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/BrowserWindowFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferQueueView.h"
#include "widgets/ContentUnavailableView.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// Relative path → bytes of every file below a folder.
QMap<QString, QByteArray> tree(const QString& root) {
    // Keyed by the path relative to root, so the trees of two different roots compare equal when
    // their files match; QDir::Hidden includes dot files such as .env.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

} // namespace

class BrowserViewTest : public QObject, BrowserWindowFixture {
    Q_OBJECT

    TestServer server;
    QTemporaryDir local;
    QString folder;

    // The path of a name inside this test's folder, valid both on the server and on the local file
    // system.
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QString footer(const char* name) const {
        auto* label = view->findChild<QLabel*>(QLatin1String(name));
        // A label hidden within the view reads as empty, so the tests compare a hidden footer part
        // with an empty string.
        return label->isVisibleTo(view.get()) ? label->text() : QString();
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        // A new folder for every test keeps the files written by one test out of the next; init
        // runs before each test, and cleanup closes the window after it.
        folder = server.freshFolder(QStringLiteral("window"));
        server.makeFolder(at(QStringLiteral("sub")));
        for (const char* name : {"one.txt", "two.txt", ".hidden"})
            server.writeFile(at(QLatin1String(name)), name);
        connectBrowser(server, folder);
        QVERIFY(showWindow());
    }

    void cleanup() { closeWindow(); }

    void theSelectionDrivesThePreview() {
        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        QCOMPARE(view->preview().file()->path, at(QStringLiteral("one.txt")));
        QVERIFY(waitUntil(
            [&] { return view->preview().state().kind == FilePreviewModel::State::Kind::ready; }));
        // Control-click adds a second file, and with two selected there is no single file, so the
        // preview is cleared rather than kept on the first one.
        view->listing()->click(at(QStringLiteral("two.txt")), Qt::ControlModifier);
        QCOMPARE(view->preview().file(), std::nullopt);
        QCOMPARE(view->preview().state().kind, FilePreviewModel::State::Kind::empty);

        // Entering a folder empties selection and preview.
        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        // one.txt was selected just before, so the clearing on navigation can actually be
        // observed.
        await(browser->navigate(at(QStringLiteral("sub"))));
        QVERIFY(view->selection().isEmpty());
        QCOMPARE(view->preview().file(), std::nullopt);
    }

    void thePaneShowsNothingWithoutOneFile() {
        FilePreviewPane* pane = view->previewPane();
        auto expectNoPreview = [&] {
            QCOMPARE(pane->currentPage(), pane->unavailableView());
            QCOMPARE(pane->unavailableView()->title(), QStringLiteral("No Preview"));
            QCOMPARE(pane->unavailableView()->description(),
                     QStringLiteral("Select a file to preview it."));
            QVERIFY(!pane->unavailableView()->actionButton()->isVisible());
        };
        expectNoPreview();
        // A folder on its own does not count as a file to preview.
        view->listing()->click(at(QStringLiteral("sub")), Qt::NoModifier);
        expectNoPreview();
        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        // Checked at once without waiting, while the read is still under way.
        QCOMPARE(pane->currentPage(), pane->loadingView());
        view->listing()->click(at(QStringLiteral("two.txt")), Qt::ControlModifier);
        expectNoPreview();
    }

    void thePaneShowsOnlyTheLatestFile() {
        FilePreviewPane* pane = view->previewPane();
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        server.writeFile(at(QStringLiteral("picture.png")), png.data());
        // The same name as a file one folder up, with other content.
        server.writeFile(at(QStringLiteral("sub/one.txt")), "below");
        await(browser->refresh());
        auto shown = [&](QuickLookPreview::Rendering rendering) {
            return waitUntil([&] {
                return pane->currentPage() == pane->readyView() &&
                       pane->quickLook()->rendering() == rendering;
            });
        };

        view->listing()->click(at(QStringLiteral("picture.png")), Qt::NoModifier);
        QVERIFY(shown(QuickLookPreview::Rendering::image));
        QCOMPARE(pane->headerName(), QStringLiteral("picture.png"));

        view->listing()->click(at(QStringLiteral("two.txt")), Qt::NoModifier);
        // two.txt and then one.txt are selected back to back; only the last selection's text may
        // end up shown.
        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        QVERIFY(shown(QuickLookPreview::Rendering::text));
        QCOMPARE(pane->headerName(), QStringLiteral("one.txt"));
        auto text = [&] {
            return qobject_cast<CodeTextEditor*>(pane->quickLook()->content())->toPlainText();
        };
        QCOMPARE(text(), QStringLiteral("one.txt"));

        await(browser->navigate(at(QStringLiteral("sub"))));
        view->listing()->click(at(QStringLiteral("sub/one.txt")), Qt::NoModifier);
        QVERIFY(shown(QuickLookPreview::Rendering::text));
        // The content "below" proves the preview read sub/one.txt and not the file of the same
        // name one folder up.
        QCOMPARE(text(), QStringLiteral("below"));
    }

    void tooLargeFilesOfferTheDownload() {
        server.writeFile(at(QStringLiteral("big.bin")), {});
        // Grown through the local file system to 101 × 1024 × 1024 = 105,906,176 bytes, which the
        // pane reports as 105.9 MB.
        QVERIFY(QFile(at(QStringLiteral("big.bin"))).resize(101 * 1024 * 1024));
        await(browser->refresh());
        FilePreviewPane* pane = view->previewPane();
        view->listing()->click(at(QStringLiteral("big.bin")), Qt::NoModifier);
        QVERIFY(waitUntil([&] { return pane->currentPage() == pane->unavailableView(); }));
        ContentUnavailableView* unavailable = pane->unavailableView();
        QCOMPARE(unavailable->title(), QStringLiteral("Can’t Preview"));
        QCOMPARE(unavailable->description(),
                 QStringLiteral("This file is 105.9 MB — larger than the 104.9 MB limit for "
                                "in-app editing."));
        QCOMPARE(unavailable->actionButton()->text(), QStringLiteral("Download Instead"));
        // With no folder, the chooser answers as cancelled, so only the prompt it showed is
        // checked.
        chooser->folder.reset();
        QTest::mouseClick(unavailable->actionButton(), Qt::LeftButton);
        QCOMPARE(chooser->lastPrompt, QStringLiteral("Download"));
        QCOMPARE(chooser->lastMessage, QStringLiteral("Choose where to save “big.bin”"));
    }

    // Selecting a pipe or a device never opens it: a pipe would block the server's one process
    // and so the whole channel, a device may never end.
    void pipesAndDevicesAreNotPreviewed() {
        server.makeFifo(at(QStringLiteral("pipe")));
        server.makeDevice(at(QStringLiteral("zero")), 1, 5);
        // A symlink to /dev/zero has to be refused just like a device.
        server.makeSymlink(QStringLiteral("/dev/zero"), at(QStringLiteral("link")));
        await(browser->refresh());
        FilePreviewPane* pane = view->previewPane();
        QListView* list = view->listing()->listView();
        for (const QString& name :
             {QStringLiteral("pipe"), QStringLiteral("zero"), QStringLiteral("link")}) {
            // The log length before the click marks where this entry's requests begin.
            const int since = server.sftpLog().size();
            const QModelIndex row = list->model()->index(browser->visibleRow(at(name)), 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
            QCOMPARE(view->preview().file()->name, name);
            QVERIFY(waitUntil([&] { return pane->currentPage() == pane->unavailableView(); }));
            QCOMPARE(pane->unavailableView()->title(), QStringLiteral("Can’t Preview"));
            QCOMPARE(pane->unavailableView()->description(),
                     QStringLiteral("“") + name +
                         QStringLiteral("” isn’t a regular file (it’s a device, pipe or socket), "
                                        "so it can’t be read."));
            // Waiting for the log to settle first lets a late open request show up before the
            // check.
            QVERIFY(server.waitForQuietSftpLog());
            // No open request may have been sent for this entry since its click.
            QVERIFY(!server.sftpLog().mid(since).contains(QStringLiteral("open \"")));
        }
        // The channel still answers.
        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        QVERIFY(waitUntil(
            [&] { return view->preview().state().kind == FilePreviewModel::State::Kind::ready; }));
    }

    void theFooterCounts() {
        QCOMPARE(footer("address"), TestServer::userName() + QStringLiteral("@") + server.host());
        // Four entries in the folder: sub, one.txt, two.txt and .hidden.
        QCOMPARE(footer("itemCount"), QStringLiteral("3 of 4")); // .hidden is hidden
        browser->setShowHidden(true);
        QCOMPARE(footer("itemCount"), QStringLiteral("4 items"));
        browser->setFilterText(QStringLiteral("one"));
        // Of the four entries, only one.txt matches the filter "one".
        QCOMPARE(footer("itemCount"), QStringLiteral("1 of 4"));
        browser->setFilterText(QString());
        await(browser->navigate(at(QStringLiteral("sub"))));
        // sub starts empty; once one file is written there and the listing is refreshed, the count
        // switches to the singular form.
        QCOMPARE(footer("itemCount"), QStringLiteral("0 items"));
        server.writeFile(at(QStringLiteral("sub/only")), "x");
        await(browser->refresh());
        QCOMPARE(footer("itemCount"), QStringLiteral("1 item"));
        await(browser->goUp());

        view->listing()->click(at(QStringLiteral("one.txt")), Qt::NoModifier);
        // A single selection shows neither a selected count nor the separator; both appear from
        // two selected entries on.
        QCOMPARE(footer("selectedCount"), QString());
        QCOMPARE(footer("separator"), QString());
        view->listing()->click(at(QStringLiteral("two.txt")), Qt::ControlModifier);
        QCOMPARE(footer("selectedCount"), QStringLiteral("2 selected"));
        QCOMPARE(footer("separator"), QStringLiteral("·"));
    }

    void theNamePromptsStartEmpty() {
        view->openNewFolderPrompt();
        auto* prompt = view->findChild<QDialog*>(QStringLiteral("newFolderPrompt"));
        QVERIFY(prompt && prompt->isVisible());
        QCOMPARE(prompt->findChild<QLabel*>(QStringLiteral("message"))->text(),
                 QStringLiteral("Create a folder in ") + folder + QLatin1Char('.'));
        auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("name"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Folder name"));
        // Text typed before Escape must not carry over into the next prompt, which the check after
        // reopening confirms.
        field->setText(QStringLiteral("typed"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!view->findChild<QDialog*>(QStringLiteral("newFolderPrompt")));

        view->openNewFolderPrompt();
        prompt = view->findChild<QDialog*>(QStringLiteral("newFolderPrompt"));
        field = prompt->findChild<QLineEdit*>(QStringLiteral("name"));
        QCOMPARE(field->text(), QString());
        field->setText(QStringLiteral("made"));
        // Return accepts the prompt, and the new folder is then looked for on the local file
        // system.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return QFileInfo(at(QStringLiteral("made"))).isDir(); }));

        view->toolBar()->findChild<QAction*>(QStringLiteral("New File"))->trigger();
        prompt = view->findChild<QDialog*>(QStringLiteral("newFilePrompt"));
        QCOMPARE(prompt->findChild<QLabel*>(QStringLiteral("message"))->text(),
                 QStringLiteral("Create an empty file in ") + folder + QLatin1Char('.'));
        prompt->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("empty.txt"));
        prompt->findChild<QDialogButtonBox*>()->buttons().first()->click();
        QVERIFY(waitUntil([&] { return QFileInfo::exists(at(QStringLiteral("empty.txt"))); }));
    }

    void cancelledChoosersStartNothing() {
        chooser->folder.reset();
        view->download(entryNamed(*browser, QStringLiteral("one.txt")).value());
        QCOMPARE(chooser->lastPrompt, QStringLiteral("Download"));
        QCOMPARE(chooser->lastMessage, QStringLiteral("Choose where to save “one.txt”"));
        // An empty file list makes the upload chooser answer as cancelled.
        chooser->files.clear();
        view->toolBar()->findChild<QAction*>(QStringLiteral("Upload"))->trigger();
        QCOMPARE(chooser->lastMessage,
                 QStringLiteral("Choose files or folders to upload to ") + folder);
        // Neither cancelled chooser may queue a transfer or open the transfers panel.
        QVERIFY(browser->transfers().transfers().isEmpty());
        QVERIFY(!view->isShowingTransfers());
    }

    void downloadsOpenThePanelAtOnceAndTheBadgeCounts() {
        QCOMPARE(view->transfersButton()->count(), 0);
        const QString target = local.filePath(QStringLiteral("down"));
        QDir().mkpath(target);
        chooser->folder = target;
        bool shownBeforeQueued = false;
        // transferAdded fires as each transfer is queued, so recording visibility there proves the
        // panel was open before the first one was added.
        QObject::connect(&browser->transfers(), &TransferManager::transferAdded, this,
                         [&] { shownBeforeQueued = view->isShowingTransfers(); });
        view->downloadMany({entryNamed(*browser, QStringLiteral("one.txt")).value(),
                            entryNamed(*browser, QStringLiteral("two.txt")).value()});
        QCOMPARE(chooser->lastMessage, QStringLiteral("Choose where to save 2 items"));
        QVERIFY(shownBeforeQueued);
        QVERIFY(view->findChild<TransferQueueView*>()->isVisible());
        // Not compared with 2, since a transfer may already have finished when the badge is read.
        QVERIFY(view->transfersButton()->count() >= 1);
        QVERIFY(waitUntil([&] { return browser->transfers().activeCount() == 0; }));
        // The badge drops back to zero once nothing is active.
        QCOMPARE(view->transfersButton()->count(), 0);
        QCOMPARE(tree(target).value(QStringLiteral("two.txt")), QByteArray("two.txt"));
    }

    void foldersGoUpAndComeBackWhole() {
        // A local tree with a hidden file and a nested folder.
        const QString source = local.filePath(QStringLiteral("project"));
        QDir().mkpath(source + QStringLiteral("/src/deep"));
        // .env is a hidden file that must travel both ways, and src/deep checks that nested
        // folders are followed.
        const QMap<QString, QByteArray> files{
            {QStringLiteral("readme.md"), QByteArray(70000, 'r')},
            {QStringLiteral(".env"), "SECRET=no"},
            {QStringLiteral("src/main.c"), "int main(){}"},
            {QStringLiteral("src/deep/blob"), QByteArray(200000, char(0x7f))}};
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(source + QLatin1Char('/') + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        chooser->files = QStringList{source};
        view->upload();
        QVERIFY(view->isShowingTransfers());
        QVERIFY(waitUntil([&] {
            // One transfer per file, so the four files give four transfers.
            return browser->transfers().transfers().size() == 4 &&
                   browser->transfers().activeCount() == 0;
        }));
        QCOMPARE(tree(at(QStringLiteral("project"))), files);

        await(browser->refresh());
        const QString back = local.filePath(QStringLiteral("back"));
        QDir().mkpath(back);
        chooser->folder = back;
        // The panel is closed first, so that the check right after the download proves it opens
        // again.
        view->setShowingTransfers(false);
        view->download(entryNamed(*browser, QStringLiteral("project")).value());
        QVERIFY(view->isShowingTransfers());
        QVERIFY(waitUntil([&] {
            // The four uploads stay in the list, so four more downloads bring it to 8.
            return browser->transfers().transfers().size() == 8 &&
                   browser->transfers().activeCount() == 0;
        }));
        QCOMPARE(tree(back + QStringLiteral("/project")), files);
        // Every transfer in both directions has to end as completed.
        for (Transfer* transfer : browser->transfers().transfers())
            QCOMPARE(transfer->state(), Transfer::State::completed);
    }

    void theBannerShowsTheSentence() {
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("errorBanner"))->isVisible());
        // Navigating to a folder that does not exist fills the banner with the sentence for that
        // error.
        await(browser->navigate(at(QStringLiteral("missing"))));
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("errorBanner"))->isVisible());
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("errorText"))->text(),
                 QStringLiteral("That file or folder no longer exists on the server."));
        await(browser->refresh());
        // After the refresh the banner is hidden again.
        QVERIFY(!view->findChild<QWidget*>(QStringLiteral("errorBanner"))->isVisible());
    }
};

VORREL_TEST(BrowserViewTest)
#include "BrowserViewTest.moc"
