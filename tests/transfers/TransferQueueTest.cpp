/*
 * Runs TransferManager queues against the live test server to pin down how the queue behaves: one
 * transfer at a time in list order, progress signals that fire only on change, cancel and retry in
 * each state, clearing finished transfers, the upload-completed callback, and transfers whose
 * service has no connection. The server and its connected service are shared across the case. init
 * gives each test a fresh manager and cleanup destroys it, though managerGoneMidCopyStopsIt
 * destroys its manager itself, mid-copy. Journal records states and starts as transfers move, so a
 * test can compare the whole sequence rather than only the final states.
 */
#include "TransferTesting.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace TransferTesting;

// How the queue runs: one transfer at a time in list order, progress, cancel, retry, clearing,
// the upload callback, and transfers that meet no connection.
class TransferQueueTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPService service;
    LocalFolders local;
    // Null once managerGoneMidCopyStopsIt has reset it; resetting it again in cleanup does
    // nothing.
    std::unique_ptr<TransferManager> manager;

    static RemoteFile remoteFile(const QString& path) {
        RemoteFile file;
        file.path = path;
        file.name = RemotePath::lastComponent(path);
        return file;
    }

    // Enqueues one remote file and returns the transfer it added, taken as the last one in the
    // list.
    Transfer* download(const QString& remotePath, const QString& localFolder) {
        await(manager->enqueueDownload(remoteFile(remotePath), localFolder));
        return manager->transfers().last();
    }

    // Counts the completed uploads among the manager's transfers; the callback test reads it from
    // inside the callback.
    int completedUploads() const {
        int count = 0;
        for (const Transfer* transfer : manager->transfers()) {
            if (transfer->direction() == Transfer::Direction::upload &&
                transfer->state() == Transfer::State::completed)
                ++count;
        }
        return count;
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void init() { manager = std::make_unique<TransferManager>(service); }
    void cleanup() { manager.reset(); }

    void sameFileTwiceRunsTwiceInOrder() {
        const QString remote = server.freshFolder(QStringLiteral("twice")) + QStringLiteral("/f");
        server.writeFile(remote, "first");
        const QString target = local.fresh(QStringLiteral("twice"));
        // The journal watches from before the first enqueue, so it sees every state of both
        // transfers.
        Journal journal(*manager);

        Transfer* first = download(remote, target);
        Transfer* second = download(remote, target);
        // The same file enqueued twice becomes two transfers with their own ids, not one merged
        // entry.
        QVERIFY(first != second);
        QVERIFY(first->id() != second->id());
        // Between the two runs the file changes on the server; the second copy replaces the first.
        connect(first, &Transfer::stateChanged, this, [&] {
            if (first->state() == Transfer::State::completed)
                server.writeFile(remote, "second run");
        });
        QVERIFY(drained(*manager));
        // Strictly one after the other: the second goes active only after the first has completed.
        QCOMPARE(journal.lines(),
                 (QStringList{QStringLiteral("f:active"), QStringLiteral("f:completed"),
                              QStringLiteral("f:active"), QStringLiteral("f:completed")}));
        QCOMPARE(first->bytesCompleted(), qint64(5));
        QCOMPARE(second->bytesCompleted(), qint64(10));
        QFile file(target + QStringLiteral("/f"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second run"));
    }

    void progressNotifiesOnlyChanges_data() {
        QTest::addColumn<Transfer::Direction>("direction");
        QTest::addColumn<qint64>("size");
        // How often bytesCompletedChanged must fire; an empty file never moves bytesCompleted off
        // zero, so it fires none, and its total is never announced either.
        QTest::addColumn<int>("completedChanges");
        QTest::newRow("download, 70,000 bytes")
            << Transfer::Direction::download << qint64(70000) << 3;
        QTest::newRow("upload, 70,000 bytes") << Transfer::Direction::upload << qint64(70000) << 3;
        QTest::newRow("download, empty") << Transfer::Direction::download << qint64(0) << 0;
        QTest::newRow("upload, empty") << Transfer::Direction::upload << qint64(0) << 0;
    }
    void progressNotifiesOnlyChanges() {
        QFETCH(Transfer::Direction, direction);
        QFETCH(qint64, size);
        QFETCH(int, completedChanges);
        const QString folder = server.freshFolder(QStringLiteral("progress"));
        const QString target = local.fresh(QStringLiteral("progress"));
        const QString remote = folder + QStringLiteral("/file");
        // An upload reads from this path and a download writes to it, since target is the local
        // folder in both directions.
        const QString source = target + QStringLiteral("/file");
        if (direction == Transfer::Direction::download)
            server.writeFile(remote, pattern(size));
        else
            writeLocal(source, pattern(size));

        QSignalSpy added(manager.get(), &TransferManager::transferAdded);
        if (direction == Transfer::Direction::download)
            await(manager->enqueueDownload(remoteFile(remote), target));
        else
            await(manager->enqueueUploads({source}, folder));
        QCOMPARE(added.count(), 1);
        Transfer* transfer = manager->transfers().constFirst();
        // The spies are set up after the enqueue and before the queue is drained.
        QSignalSpy done(transfer, &Transfer::bytesCompletedChanged);
        QSignalSpy total(transfer, &Transfer::bytesTotalChanged);
        QVERIFY(drained(*manager));

        QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(done.count(), completedChanges);
        QCOMPARE(total.count(), size > 0 ? 1 : 0);
        QCOMPARE(transfer->bytesCompleted(), size);
        QCOMPARE(transfer->bytesTotal(), size);
        // A completed transfer reports a fraction of exactly 1.0, also when it had no bytes.
        QCOMPARE(transfer->fraction(), std::optional(1.0));
        // The server's file and the local file both hold the pattern, whichever way the copy went.
        QCOMPARE(server.readFile(remote), pattern(size));
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pattern(size));
    }

    void cancelAndRetryKeepTheQueueOrder() {
        const QString folder = server.freshFolder(QStringLiteral("cancel"));
        // Four MiB leaves time to cancel A partway through its copy.
        const qint64 big = 4 * 1024 * 1024;
        server.writeFile(folder + QStringLiteral("/A"), pattern(big, 1));
        server.writeFile(folder + QStringLiteral("/B"), pattern(big, 2));
        server.writeFile(folder + QStringLiteral("/C"), "c");
        server.writeFile(folder + QStringLiteral("/D"), "d");
        const QString target = local.fresh(QStringLiteral("cancel"));
        Journal journal(*manager);
        const int since = server.sftpLog().size();

        Transfer* a = download(folder + QStringLiteral("/A"), target);
        Transfer* b = download(folder + QStringLiteral("/B"), target);
        Transfer* c = download(folder + QStringLiteral("/C"), target);
        Transfer* d = download(folder + QStringLiteral("/D"), target);
        // The active count includes queued transfers: all four, with only A running.
        QCOMPARE(manager->activeCount(), 4);

        // A queued transfer is cancelled at once, and the count follows.
        QSignalSpy count(manager.get(), &TransferManager::activeCountChanged);
        // D is still queued, so cancelling it takes effect at once and lowers the count by one
        // signal.
        manager->cancel(d);
        QCOMPARE(d->state(), Transfer::State::cancelled);
        QCOMPARE(manager->activeCount(), 3);
        QCOMPARE(count.count(), 1);

        // The active one runs on until the service stops at its next chunk.
        std::optional<Transfer::State> stateAfterCancel;
        // Cancels A at its first progress and records its state right after: still active, since
        // the service stops only at its next chunk.
        connect(a, &Transfer::bytesCompletedChanged, this, [&] {
            if (a->bytesCompleted() > 0 && !stateAfterCancel) {
                manager->cancel(a);
                stateAfterCancel = a->state();
            }
        });
        QVERIFY(until([&] { return a->isFinished(); }));
        QCOMPARE(stateAfterCancel, std::optional(Transfer::State::active));
        QCOMPARE(a->state(), Transfer::State::cancelled);
        // A stopped partway and kept the total it had learned.
        QVERIFY(a->bytesCompleted() > 0 && a->bytesCompleted() < big);
        QCOMPARE(a->bytesTotal(), big);
        // The next one started by itself.
        QCOMPARE(b->state(), Transfer::State::active);

        // Retried, A keeps its place and total and runs before C.
        manager->retry(a);
        QCOMPARE(a->state(), Transfer::State::queued);
        QCOMPARE(a->bytesCompleted(), qint64(0));
        QCOMPARE(a->bytesTotal(), big);
        QCOMPARE(manager->transfers(), (QVector<Transfer*>{a, b, c, d}));
        QCOMPARE(manager->activeCount(), 3);

        QVERIFY(drained(*manager));
        // A runs again before C, because the queue follows list order, not the order of retries.
        QCOMPARE(journal.started(), (QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                                 QStringLiteral("A"), QStringLiteral("C")}));
        for (Transfer* transfer : {a, b, c})
            QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(d->state(), Transfer::State::cancelled);
        // D was cancelled before it started, so the server never received a request for it.
        QVERIFY(!server.sftpLog().mid(since).contains(folder + QStringLiteral("/D")));
        // A's partial copy was replaced by the full one, and no D arrived.
        QCOMPARE(snapshot(target),
                 (QMap<QString, QByteArray>{{QStringLiteral("A"), pattern(big, 1)},
                                            {QStringLiteral("B"), pattern(big, 2)},
                                            {QStringLiteral("C"), "c"}}));
    }

    void finishedStatesIgnoreCancelAndRetry() {
        const QString folder = server.freshFolder(QStringLiteral("states"));
        // Sixteen MiB keeps big running while the calls below are made.
        const qint64 big = 16 * 1024 * 1024;
        server.writeFile(folder + QStringLiteral("/ok"), "ok");
        server.writeFile(folder + QStringLiteral("/big"), pattern(big));
        server.writeFile(folder + QStringLiteral("/next"), "next");
        server.writeFile(folder + QStringLiteral("/dropped"), "dropped");
        const QString target = local.fresh(QStringLiteral("states"));

        Transfer* ok = download(folder + QStringLiteral("/ok"), target);
        Transfer* missing = download(folder + QStringLiteral("/missing"), target);
        Transfer* running = download(folder + QStringLiteral("/big"), target);
        Transfer* next = download(folder + QStringLiteral("/next"), target);
        Transfer* dropped = download(folder + QStringLiteral("/dropped"), target);
        manager->cancel(dropped);
        // Waits until big runs; by then ok and missing, queued ahead of it, have finished.
        QVERIFY(until([&] { return running->state() == Transfer::State::active; }));
        QCOMPARE(ok->state(), Transfer::State::completed);
        QCOMPARE(missing->state(), Transfer::State::failed);
        QCOMPARE(
            missing->failureMessage(),
            std::optional(QStringLiteral("That file or folder no longer exists on the server.")));
        QCOMPARE(next->state(), Transfer::State::queued);

        // Nothing below may change anything: no signal from any transfer or the manager.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (Transfer* transfer : manager->transfers()) {
            spies.push_back(std::make_unique<QSignalSpy>(transfer, &Transfer::stateChanged));
            spies.push_back(
                std::make_unique<QSignalSpy>(transfer, &Transfer::bytesCompletedChanged));
            spies.push_back(std::make_unique<QSignalSpy>(transfer, &Transfer::bytesTotalChanged));
        }
        spies.push_back(
            std::make_unique<QSignalSpy>(manager.get(), &TransferManager::activeCountChanged));
        const qint64 okBytes = ok->bytesCompleted();
        // Retry on completed, active or queued transfers and cancel on completed, failed or
        // cancelled ones all leave everything as it was.
        manager->retry(ok);
        manager->retry(running);
        manager->retry(next);
        manager->cancel(ok);
        manager->cancel(missing);
        manager->cancel(dropped);
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 0);
        QCOMPARE(ok->state(), Transfer::State::completed);
        QCOMPARE(ok->bytesCompleted(), okBytes);
        QCOMPARE(missing->state(), Transfer::State::failed);
        QCOMPARE(dropped->state(), Transfer::State::cancelled);
        QCOMPARE(running->state(), Transfer::State::active);
        QCOMPARE(next->state(), Transfer::State::queued);

        // Clearing while one runs keeps the running and queued ones, in order.
        const QVector<QPointer<Transfer>> cleared{ok, missing, dropped};
        QSignalSpy removed(manager.get(), &TransferManager::transfersRemoved);
        QSignalSpy count(manager.get(), &TransferManager::activeCountChanged);
        // ok, missing and dropped sit at rows 0, 1 and 4, yet they go in one transfersRemoved; the
        // active count doesn't move, because finished transfers aren't counted in it.
        manager->clearFinished();
        QCOMPARE(manager->transfers(), (QVector<Transfer*>{running, next}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(count.count(), 0);
        QCOMPARE(manager->activeCount(), 2);
        // Removed transfers are deleted through deferred deletion; delivering those events now
        // lets the QPointers go null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<Transfer>& transfer : cleared)
            QVERIFY(transfer.isNull());

        QVERIFY(drained(*manager));
        QCOMPARE(running->state(), Transfer::State::completed);
        QCOMPARE(next->state(), Transfer::State::completed);
        manager->clearFinished();
        QVERIFY(manager->transfers().isEmpty());
        // The second clear adds one more transfersRemoved, for running and next together.
        QCOMPARE(removed.count(), 2);
    }

    void managerGoneMidCopyStopsIt() {
        const QString folder = server.freshFolder(QStringLiteral("gone"));
        const QString remote = folder + QStringLiteral("/big");
        const qint64 big = 16 * 1024 * 1024;
        server.writeFile(remote, pattern(big));
        Transfer* transfer = download(remote, local.fresh(QStringLiteral("gone")));
        QVERIFY(until([&] { return transfer->bytesCompleted() > 0; }));

        manager.reset();
        // The copy stops at its next chunk and closes its handle; nothing comes back to the
        // manager.
        const QRegularExpression closed(QStringLiteral("close \"%1\" bytes read (\\d+)")
                                            .arg(QRegularExpression::escape(remote)));
        QRegularExpressionMatch match;
        QVERIFY(until([&] {
            match = closed.match(server.sftpLog());
            return match.hasMatch();
        }));
        QVERIFY(match.captured(1).toLongLong() < big);
        // The service still answers afterwards, and the folder holds only big.
        QCOMPARE(await(service.listDirectory(folder)).size(), 1);
    }

    void uploadCallbackRunsOncePerUploadedFile() {
        const QString source = local.fresh(QStringLiteral("callback")) + QStringLiteral("/three");
        writeLocal(source + QStringLiteral("/1"), "1");
        writeLocal(source + QStringLiteral("/2"), "2");
        writeLocal(source + QStringLiteral("/3"), "3");
        const QString folder = server.freshFolder(QStringLiteral("callback"));
        server.writeFile(folder + QStringLiteral("/down"), "down");
        // Each call sees the upload it follows already completed.
        QVector<int> calls;
        // Runs once per completed upload and never for the download; each call already sees its
        // own upload completed, which gives 1, 2, 3.
        manager->setOnUploadCompleted([&] { calls << completedUploads(); });

        await(manager->enqueueUploads({source}, folder));
        await(manager->enqueueDownload(remoteFile(folder + QStringLiteral("/down")),
                                       local.fresh(QStringLiteral("callback-down"))));
        QVERIFY(drained(*manager));
        QCOMPARE(calls, (QVector<int>{1, 2, 3}));
    }

    void withoutConnectionTransfersFailThenRetry_data() {
        QTest::addColumn<Transfer::Direction>("direction");
        QTest::newRow("download") << Transfer::Direction::download;
        QTest::newRow("upload") << Transfer::Direction::upload;
    }
    void withoutConnectionTransfersFailThenRetry() {
        QFETCH(Transfer::Direction, direction);
        // Never connected, so every transfer meets no connection.
        SFTPService offline;
        TransferManager queue(offline);
        const QString folder = server.freshFolder(QStringLiteral("offline"));
        const QString target = local.fresh(QStringLiteral("offline"));
        const QString remote = folder + QStringLiteral("/file");
        const QString localFile = target + QStringLiteral("/file");
        if (direction == Transfer::Direction::download) {
            server.writeFile(remote, pattern(40000));
            await(queue.enqueueDownload(remoteFile(remote), target));
        } else {
            writeLocal(localFile, pattern(40000));
            await(queue.enqueueUploads({localFile}, folder));
        }
        Transfer* transfer = queue.transfers().constFirst();
        QVERIFY(drained(queue));
        // The transfer fails with the not-connected message instead of waiting for a connection.
        QCOMPARE(transfer->state(), Transfer::State::failed);
        QCOMPARE(transfer->failureMessage(),
                 std::optional(QStringLiteral("Not connected to a server.")));
        // Neither side got a copy: the remote file exists only because the test wrote it for the
        // download, and the local one only for the upload.
        QCOMPARE(QFileInfo::exists(remote), direction == Transfer::Direction::download);
        QCOMPARE(QFileInfo::exists(localFile), direction == Transfer::Direction::upload);

        // Connecting the same service and retrying completes the transfer and clears its failure
        // message.
        await(server.connectService(offline));
        queue.retry(transfer);
        QVERIFY(drained(queue));
        QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(transfer->failureMessage(), std::nullopt);
        QCOMPARE(server.readFile(remote), pattern(40000));
        QFile file(localFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pattern(40000));
        // Disconnects this local service before it is destroyed.
        await(offline.disconnect());
    }

    void unmakeableLocalFolderFailsTheDownloadOnly() {
        const QString folder = server.freshFolder(QStringLiteral("blocked"));
        server.writeFile(folder + QStringLiteral("/a.txt"), "a");
        const QString target = local.fresh(QStringLiteral("blocked"));
        // A file named blocker makes blocker/sub impossible to create.
        writeLocal(target + QStringLiteral("/blocker"), "a file, not a folder");

        Transfer* blocked =
            download(folder + QStringLiteral("/a.txt"), target + QStringLiteral("/blocker/sub"));
        Transfer* fine = download(folder + QStringLiteral("/a.txt"), target);
        QVERIFY(drained(*manager));
        QCOMPARE(blocked->state(), Transfer::State::failed);
        // The message names the folder that couldn't be created and gives the system's reason.
        QCOMPARE(blocked->failureMessage(),
                 std::optional(
                     QStringLiteral("The folder “blocker” couldn’t be created: File exists.")));
        // The other download, queued after the failed one, still runs and completes.
        QCOMPARE(fine->state(), Transfer::State::completed);
        // No sub appears locally: only a.txt from the second download and the blocker file.
        QCOMPARE(snapshot(target),
                 (QMap<QString, QByteArray>{{QStringLiteral("a.txt"), "a"},
                                            {QStringLiteral("blocker"), "a file, not a folder"}}));
    }
};

VORREL_TEST(TransferQueueTest)
#include "TransferQueueTest.moc"
