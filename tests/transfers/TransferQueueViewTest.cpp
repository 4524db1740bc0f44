/*
 * Tests the transfers panel against a live test server. Each test builds a fresh TransferManager
 * and TransferQueueView in init. It then drives downloads and uploads through the manager, or by
 * mouse and keyboard in the list. Finally it reads back what the view shows through rowLayout, the
 * list model's TransferRole and AccessibleTextRole data, and the Clear Finished button. The server
 * connection is made once and shared by every test. The two data-driven tests at the end call the
 * static progressText and accessibleText directly and need no queue.
 */
#include "transfers/TransferQueueView.h"
#include "TransferTesting.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferListModel.h"
#include "transfers/TransferRowView.h"
#include "widgets/ContentUnavailableView.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace TransferTesting;
using Button = TransferRowView::Button;

// The transfers panel over a real queue: what it shows for each state, newest first, and its
// Cancel, Retry and Clear Finished buttons.
class TransferQueueViewTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Connected once in initTestCase; every test's manager is built over this same service.
    SFTPService service;
    LocalFolders local;
    // Recreated for each test in init, so no transfer or row carries over between tests.
    std::unique_ptr<TransferManager> manager;
    std::unique_ptr<TransferQueueView> view;

    // Awaits the enqueue, then takes the last of transfers(), so it relies on a new download being
    // appended at the end of the manager's list.
    Transfer* download(const QString& remotePath, const QString& localFolder) {
        RemoteFile file;
        file.path = remotePath;
        file.name = RemotePath::lastComponent(remotePath);
        await(manager->enqueueDownload(file, localFolder));
        return manager->transfers().last();
    }

    // The model the list view actually displays, so its row order is the panel's newest-first
    // order rather than the manager's order.
    QAbstractItemModel* rowsModel() const { return view->listView()->model(); }

    // Reads each row's Transfer pointer in display order, so tests can compare the panel's order
    // and contents with the manager's.
    QVector<Transfer*> rows() const {
        QVector<Transfer*> shown;
        for (int row = 0; row < rowsModel()->rowCount(); ++row)
            shown << rowsModel()
                         ->index(row, 0)
                         .data(TransferListModel::TransferRole)
                         .value<Transfer*>();
        return shown;
    }

    // The text a screen reader announces for the row.
    QString spoken(int row) const {
        return rowsModel()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }

    // Clicks the centre of the row's button in viewport coordinates. A row with no button, such as
    // a completed one, has an empty rect and fails the test here.
    void clickButton(int row) {
        const QRect button = view->rowLayout(row).buttonRect;
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          button.center());
    }

private slots:
    // Starts the server and connects the shared service once, before any test function runs.
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void init() {
        manager = std::make_unique<TransferManager>(service);
        view = std::make_unique<TransferQueueView>(*manager);
        view->show();
        // Waits until the window is on screen, so the visibility checks and the row geometry from
        // rowLayout and visualRect are real.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    void cleanup() {
        // The view was built over *manager, so it is destroyed first.
        view.reset();
        manager.reset();
    }

    void emptyQueueShowsNoTransfers() {
        QCOMPARE(view->size(), QSize(360, 380));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("Transfers"));
        QVERIFY(view->emptyView()->isVisible());
        QVERIFY(!view->listView()->isVisible());
        QCOMPARE(view->emptyView()->title(), QStringLiteral("No Transfers"));
        QCOMPARE(view->emptyView()->description(),
                 QStringLiteral("Download a file, or drag files here to upload."));
        QCOMPARE(view->clearFinishedButton()->text(), QStringLiteral("Clear Finished"));
        QVERIFY(!view->clearFinishedButton()->isEnabled());
    }

    // The 16 MB file keeps one transfer running while the others change state around it, so the
    // button's enabled state can be checked at each step.
    void clearFinishedNeedsAFinishedTransfer() {
        const QString folder = server.freshFolder(QStringLiteral("clear"));
        server.writeFile(folder + QStringLiteral("/big"), pattern(16 * 1024 * 1024));
        const QString target = local.fresh(QStringLiteral("clear"));
        QPushButton* clear = view->clearFinishedButton();
        QAbstractItemModelTester tester(rowsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Order matters: missing starts at once and fails quickly, big waits behind it and then
        // runs, and later stays queued behind big.
        Transfer* missing = download(folder + QStringLiteral("/missing"), target);
        Transfer* big = download(folder + QStringLiteral("/big"), target);
        Transfer* later = download(folder + QStringLiteral("/later"), target);
        QVERIFY(view->listView()->isVisible());
        QVERIFY(!view->emptyView()->isVisible());
        // Only active and queued transfers: nothing to clear.
        QCOMPARE(missing->state(), Transfer::State::active);
        QCOMPARE(big->state(), Transfer::State::queued);
        QVERIFY(!clear->isEnabled());

        // A failure counts as finished and so enables Clear Finished. The next queued transfer,
        // big, starts only after missing is done.
        QVERIFY(waitUntil([&] { return missing->state() == Transfer::State::failed; }));
        QCOMPARE(big->state(), Transfer::State::active);
        QVERIFY(clear->isEnabled());
        // Retried, the only failure is queued again.
        manager->retry(missing);
        QCOMPARE(missing->state(), Transfer::State::queued);
        QVERIFY(!clear->isEnabled());
        // A queued transfer is cancelled at once, with nothing to wait for, so the button enables
        // immediately.
        manager->cancel(later);
        QVERIFY(clear->isEnabled());

        // Finished rows on both sides of the running one go; it stays.
        manager->cancel(missing);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(manager->transfers(), QVector<Transfer*>{big});
        QCOMPARE(rows(), QVector<Transfer*>{big});
        QVERIFY(!clear->isEnabled());

        manager->cancel(big);
        // Cancelling a running transfer is not immediate; wait for the service to stop it.
        QVERIFY(waitUntil([&] { return big->isFinished(); }));
        QVERIFY(clear->isEnabled());
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(manager->transfers().isEmpty());
        QVERIFY(!clear->isEnabled());
        QVERIFY(view->emptyView()->isVisible());
        QVERIFY(!view->listView()->isVisible());
    }

    void rowsFollowTheQueueNewestFirst() {
        const QString folder = server.freshFolder(QStringLiteral("rows"));
        const qint64 big = 16 * 1024 * 1024;
        server.writeFile(folder + QStringLiteral("/big.bin"), pattern(big));
        server.writeFile(folder + QStringLiteral("/b.txt"), "b");
        const QString target = local.fresh(QStringLiteral("rows"));
        const QString upload = local.fresh(QStringLiteral("rows-up")) + QStringLiteral("/c.txt");
        writeLocal(upload, "c");
        QAbstractItemModelTester tester(rowsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // resets and layouts count model resets and layout changes. The test ends by checking both
        // are zero, so every change goes through row inserts and dataChanged.
        QSignalSpy resets(rowsModel(), &QAbstractItemModel::modelReset);
        int layouts = 0;
        // The lambda's context object; the connection ends when watching goes out of scope.
        QObject watching;
        connect(rowsModel(), &QAbstractItemModel::layoutChanged, &watching, [&] { ++layouts; });

        // Active before the service has said how big it is: an empty bar and the bytes done only.
        Transfer* a = download(folder + QStringLiteral("/big.bin"), target);
        QCOMPARE(a->state(), Transfer::State::active);
        TransferRowView::Layout row = view->rowLayout(0);
        QCOMPARE(row.shownName, QStringLiteral("big.bin"));
        // Before the total is known, only the bytes done are shown, and zero bytes reads "Zero
        // KB".
        QCOMPARE(row.secondLines, QStringList{QStringLiteral("Zero KB")});
        QVERIFY(!row.bar.isEmpty());
        QCOMPARE(row.barValue, 0.0);
        QCOMPARE(row.button, Button::cancel);
        QCOMPARE(spoken(0), QStringLiteral("Download big.bin, in progress 0 percent"));
        // 5000 bytes reads "5 KB". The bar stays at 0 because the total is still unknown.
        a->setBytesCompleted(5000);
        QCOMPARE(view->rowLayout(0).secondLines, QStringList{QStringLiteral("5 KB")});
        QCOMPARE(view->rowLayout(0).barValue, 0.0);

        Transfer* b = download(folder + QStringLiteral("/b.txt"), target);
        await(manager->enqueueUploads({upload}, folder));
        Transfer* c = manager->transfers().last();
        // The last queued on top.
        QCOMPARE(rows(), (QVector<Transfer*>{c, b, a}));
        row = view->rowLayout(0);
        QCOMPARE(row.shownName, QStringLiteral("c.txt"));
        QCOMPARE(row.secondLines, QStringList{QStringLiteral("Queued")});
        QCOMPARE(row.button, Button::cancel);
        QCOMPARE(spoken(0), QStringLiteral("Upload c.txt, queued"));

        // Cancel by mouse: "Cancelled" with Retry, in the same place.
        clickButton(1);
        QCOMPARE(b->state(), Transfer::State::cancelled);
        QCOMPARE(rows(), (QVector<Transfer*>{c, b, a}));
        QCOMPARE(view->rowLayout(1).secondLines, QStringList{QStringLiteral("Cancelled")});
        QCOMPARE(view->rowLayout(1).button, Button::retry);
        QCOMPARE(spoken(1), QStringLiteral("Download b.txt, cancelled"));
        // Retry by keyboard: queued again with Cancel, still in the same place.
        QListView* list = view->listView();
        list->setFocus();
        list->setCurrentIndex(rowsModel()->index(1, 0));
        // Space on the current row acts like clicking that row's button, here Retry.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(b->state(), Transfer::State::queued);
        QCOMPARE(rows(), (QVector<Transfer*>{c, b, a}));
        QCOMPARE(view->rowLayout(1).secondLines, QStringList{QStringLiteral("Queued")});
        QCOMPARE(view->rowLayout(1).button, Button::cancel);

        // Progress changes the one row.
        QSignalSpy changed(rowsModel(), &QAbstractItemModel::dataChanged);
        // Waits until the service has reported the full size and some further bytes.
        QVERIFY(waitUntil([&] { return a->bytesTotal() == big && a->bytesCompleted() > 5000; }));
        QVERIFY(!changed.isEmpty());
        // Every dataChanged covers row 2 alone, the bottom row holding big.bin, and never the
        // whole list.
        for (const QList<QVariant>& arguments : std::as_const(changed)) {
            QCOMPARE(arguments.at(0).toModelIndex().row(), 2);
            QCOMPARE(arguments.at(1).toModelIndex().row(), 2);
        }
        row = view->rowLayout(2);
        QCOMPARE(row.secondLines,
                 QStringList{TransferRowView::progressText(a->bytesCompleted(), big)});
        // 16 × 1024 × 1024 = 16,777,216 bytes shows as 16.8 MB, so sizes use 1000-based units.
        QVERIFY(row.secondLines.first().endsWith(QStringLiteral(" / 16.8 MB")));
        QCOMPARE(row.barValue, double(a->bytesCompleted()) / double(big));
        // The spoken percentage is truncated by integer division, not rounded.
        QCOMPARE(spoken(2), QStringLiteral("Download big.bin, in progress %1 percent")
                                .arg(a->bytesCompleted() * 100 / big));

        // Cancel of the active transfer: it stays active until the service stops.
        clickButton(2);
        QCOMPARE(a->state(), Transfer::State::active);
        QVERIFY(waitUntil([&] { return a->isFinished(); }));
        QCOMPARE(a->state(), Transfer::State::cancelled);
        QCOMPARE(view->rowLayout(2).secondLines, QStringList{QStringLiteral("Cancelled")});
        // A cancelled row has no progress bar.
        QVERIFY(view->rowLayout(2).bar.isEmpty());
        QVERIFY(drained(*manager));
        // Once the queue is idle, Retry on a starts it at once instead of queuing it.
        clickButton(2);
        QCOMPARE(a->state(), Transfer::State::active);
        QVERIFY(drained(*manager));

        // Completed: no button.
        QCOMPARE(rows(), (QVector<Transfer*>{c, b, a}));
        for (int index = 0; index < 3; ++index) {
            row = view->rowLayout(index);
            QCOMPARE(row.secondLines, QStringList{QStringLiteral("Completed")});
            QCOMPARE(row.button, Button::none);
            QVERIFY(row.buttonRect.isEmpty());
        }
        QCOMPARE(spoken(2), QStringLiteral("Download big.bin, completed"));
        QCOMPARE(server.readFile(folder + QStringLiteral("/c.txt")), QByteArray("c"));
        // All the inserts and state changes above happened without a model reset or layout change.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts, 0);
    }

    void failureMessageShowsTwoLinesAtMost() {
        const QString folder = server.freshFolder(QStringLiteral("failures"));
        server.writeFile(folder + QStringLiteral("/file"), "file");
        const QString target = local.fresh(QStringLiteral("failures"));
        // A file where a folder must go: the sentence names it, which makes it long.
        const QString blocker = QStringLiteral("a folder whose name runs on for so long that the "
                                               "panel needs many more lines than two to show it");
        // A local file with this name stands where the download needs a folder, so creating the
        // subfolder fails.
        writeLocal(target + QLatin1Char('/') + blocker, "not a folder");

        Transfer* missing = download(folder + QStringLiteral("/missing"), target);
        Transfer* blocked = download(folder + QStringLiteral("/file"),
                                     target + QLatin1Char('/') + blocker + QStringLiteral("/sub"));
        QVERIFY(drained(*manager));
        // blocked was queued last and so sits on top.
        QCOMPARE(rows(), (QVector<Transfer*>{blocked, missing}));
        QCOMPARE(blocked->state(), Transfer::State::failed);
        const QString message = *blocked->failureMessage();
        QVERIFY(message.contains(blocker));

        const TransferRowView::Layout cut = view->rowLayout(0);
        QCOMPARE(cut.secondLines.size(), 2);
        QVERIFY(message.startsWith(cut.secondLines[0]));
        // U+2026 is the ellipsis, marking that text was cut.
        QVERIFY(cut.secondLines[1].endsWith(QChar(0x2026)));
        // The second line without its ellipsis is not the end of the message, so part of the
        // message was dropped.
        QVERIFY(!message.endsWith(cut.secondLines[1].chopped(1)));
        QCOMPARE(cut.button, Button::retry);
        // The spoken text gives only the state, not the failure message.
        QCOMPARE(spoken(0), QStringLiteral("Download file, failed"));

        // A shorter one wraps whole.
        const TransferRowView::Layout whole = view->rowLayout(1);
        QCOMPARE(whole.secondLines.join(QLatin1Char(' ')),
                 QStringLiteral("That file or folder no longer exists on the server."));
        // Both fit their rows, which share one height.
        const QRect cutRow = view->listView()->visualRect(rowsModel()->index(0, 0));
        const QRect wholeRow = view->listView()->visualRect(rowsModel()->index(1, 0));
        QCOMPARE(cutRow.height(), wholeRow.height());
        QVERIFY(cutRow.contains(cut.secondLine));
        QVERIFY(wholeRow.contains(whole.secondLine));
    }

    // 32768 of 70000 shows as 33 KB, since 32.768 is rounded to the nearest KB, and the total of
    // 70000 shows as 70 KB. A single byte is written as "byte", not in KB.
    void progressText_data() {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing yet") << qint64(0) << qint64(0) << QStringLiteral("Zero KB");
        QTest::newRow("nothing of a known size")
            << qint64(0) << qint64(70000) << QStringLiteral("Zero KB / 70 KB");
        QTest::newRow("part") << qint64(32768) << qint64(70000) << QStringLiteral("33 KB / 70 KB");
        QTest::newRow("size unknown") << qint64(5000) << qint64(0) << QStringLiteral("5 KB");
        QTest::newRow("one byte of one")
            << qint64(1) << qint64(1) << QStringLiteral("1 byte / 1 byte");
    }
    void progressText() {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(TransferRowView::progressText(done, total), text);
    }

    // 999 of 1000 reads 99 percent, because the percentage is truncated. With the total unknown,
    // the percentage is 0 whatever the bytes done.
    void accessibleText_data() {
        QTest::addColumn<Transfer::Direction>("direction");
        QTest::addColumn<Transfer::State>("state");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        const auto down = Transfer::Direction::download;
        const auto up = Transfer::Direction::upload;
        QTest::newRow("queued") << down << Transfer::State::queued << qint64(0) << qint64(0)
                                << QStringLiteral("Download a b.txt, queued");
        QTest::newRow("size unknown") << up << Transfer::State::active << qint64(5000) << qint64(0)
                                      << QStringLiteral("Upload a b.txt, in progress 0 percent");
        QTest::newRow("29 of 100") << up << Transfer::State::active << qint64(29) << qint64(100)
                                   << QStringLiteral("Upload a b.txt, in progress 29 percent");
        QTest::newRow("almost all")
            << down << Transfer::State::active << qint64(999) << qint64(1000)
            << QStringLiteral("Download a b.txt, in progress 99 percent");
        QTest::newRow("all") << down << Transfer::State::active << qint64(1000) << qint64(1000)
                             << QStringLiteral("Download a b.txt, in progress 100 percent");
        QTest::newRow("completed") << up << Transfer::State::completed << qint64(0) << qint64(0)
                                   << QStringLiteral("Upload a b.txt, completed");
        QTest::newRow("cancelled") << down << Transfer::State::cancelled << qint64(10)
                                   << qint64(100) << QStringLiteral("Download a b.txt, cancelled");
        QTest::newRow("failed") << up << Transfer::State::failed << qint64(0) << qint64(0)
                                << QStringLiteral("Upload a b.txt, failed");
    }
    void accessibleText() {
        QFETCH(Transfer::Direction, direction);
        QFETCH(Transfer::State, state);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        // A standalone Transfer with no manager. The space in its name checks that the name is
        // spoken as it stands.
        Transfer transfer(QStringLiteral("a b.txt"), direction, QStringLiteral("/srv/a b.txt"),
                          local.filePath(QStringLiteral("a b.txt")));
        // Only a failed state gets a message.
        transfer.setState(state, state == Transfer::State::failed
                                     ? std::optional(QStringLiteral("Some failure."))
                                     : std::nullopt);
        transfer.setBytesTotal(total);
        transfer.setBytesCompleted(done);
        QCOMPARE(TransferRowView::accessibleText(transfer), text);
    }
};

VORREL_TEST(TransferQueueViewTest)
#include "TransferQueueViewTest.moc"
