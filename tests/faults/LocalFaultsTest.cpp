/*
 * A TransferManager runs real downloads and uploads through one SFTPService connected to the test
 * server, and the tests check which transfers fail, with what sentence, and what each side holds
 * afterwards. The service connects once for the whole case, and each test gets a new manager in
 * init. Cleanup destroys the manager and then the scratch tmpfs, in that order. Each test queues
 * its work, lets the manager drain, then compares transfer states, failure messages and snapshots
 * of the local and remote folders. Mounting the tmpfs calls mount(2); without the right to do so
 * the test fails with the reason.
 */
#include "FaultTesting.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferTesting.h"

#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace FaultTesting;
using namespace TransferTesting;

// Faults on the user's own disk: a destination that fills up or cannot be written, sources that
// cannot be read, and a folder whose links lead back into itself. The transfer concerned fails
// with a sentence, the queue goes on, and nothing else is touched.
class LocalFaultsTest : public QObject {
    Q_OBJECT

    TestServer server;
    // One connection shared by every test; each new manager is built over it.
    SFTPService service;
    LocalFolders local;
    // New for each test, so the transfer counts checked below (2, 5) see only that test's
    // transfers.
    std::unique_ptr<TransferManager> manager;
    // Kept as a member, not a local, so cleanup can destroy the manager before the tmpfs is
    // unmounted, even after a failed check has returned early.
    std::unique_ptr<ScratchMount> scratch;

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void init() { manager = std::make_unique<TransferManager>(service); }

    void cleanup() {
        manager.reset();
        scratch.reset();
    }

    // readOnly remounts the scratch tmpfs read-only before anything is queued; asFolder downloads
    // the folder "tree" instead of its file. In the read-only folder row the first thing to create
    // is the folder, so the sentence names "tree" rather than the file.
    void unwritableDestinationFailsThatDownloadOnly_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("disk full")
            << false << false
            << QStringLiteral("The file “big.bin” couldn’t be written: No space left on device.");
        QTest::newRow("disk full, in a folder")
            << false << true
            << QStringLiteral("The file “big.bin” couldn’t be written: No space left on device.");
        QTest::newRow("read-only")
            << true << false
            << QStringLiteral("The file “big.bin” couldn’t be created: Read-only file system.");
        QTest::newRow("read-only, in a folder")
            << true << true
            << QStringLiteral("The folder “tree” couldn’t be created: Read-only file system.");
    }
    void unwritableDestinationFailsThatDownloadOnly() {
        QFETCH(bool, readOnly);
        QFETCH(bool, asFolder);
        QFETCH(QString, sentence);
        const QString folder = server.freshFolder(QStringLiteral("unwritable"));
        const QString tree = folder + QStringLiteral("/tree");
        server.makeFolder(tree);
        // 3 MiB cannot fit in the 1 MiB tmpfs, so a full-disk row fails partway through the write.
        const QByteArray big = pattern(3 * 1024 * 1024, 5);
        server.writeFile(tree + QStringLiteral("/big.bin"), big);
        server.writeFile(folder + QStringLiteral("/small.txt"), "small");

        scratch = std::make_unique<ScratchMount>(local.fresh(QStringLiteral("scratch")));
        QString error;
        if (!scratch->mount("size=1m,mode=0755", &error))
            QFAIL(qPrintable(error));
        // Written before any remount, so there is an existing file whose survival is checked after
        // the failure and after the retry.
        writeLocal(scratch->path() + QStringLiteral("/other.txt"), "already here");
        // The remount keeps other.txt; only new writes are refused.
        if (readOnly && !scratch->remount(true, "size=1m", &error))
            QFAIL(qPrintable(error));
        // On the ordinary disk, so the second download meets no fault.
        const QString elsewhere = local.fresh(QStringLiteral("elsewhere"));

        if (asFolder)
            await(manager->enqueueDownload(remoteFile(tree, true), scratch->path()));
        else
            await(manager->enqueueDownload(remoteFile(tree + QStringLiteral("/big.bin")),
                                           scratch->path()));
        // Queued after the failing download; its completion shows the queue went on past the
        // failure.
        await(
            manager->enqueueDownload(remoteFile(folder + QStringLiteral("/small.txt")), elsewhere));
        QCOMPARE(manager->transfers().size(), 2);
        // First in the list because it was queued first.
        Transfer* failing = manager->transfers().constFirst();
        Transfer* next = manager->transfers().constLast();
        QVERIFY(drained(*manager));

        QCOMPARE(failing->state(), Transfer::State::failed);
        QCOMPARE(failing->failureMessage(), std::optional(sentence));
        QCOMPARE(next->state(), Transfer::State::completed);
        QCOMPARE(readLocal(elsewhere + QStringLiteral("/small.txt")), QByteArray("small"));
        QVERIFY(server.readFile(tree + QStringLiteral("/big.bin")) == big);
        // A full disk keeps what fitted, a true part of the file; a read-only one gains nothing.
        QMap<QString, QByteArray> kept = snapshot(scratch->path());
        // take removes each expected entry, so an empty map at the end proves nothing else landed
        // on the tmpfs.
        QCOMPARE(kept.take(QStringLiteral("other.txt")), QByteArray("already here"));
        const QString landed =
            asFolder ? QStringLiteral("tree/big.bin") : QStringLiteral("big.bin");
        if (readOnly) {
            QVERIFY(kept.isEmpty());
        } else {
            if (asFolder)
                QCOMPARE(kept.take(QStringLiteral("tree")), QByteArray("<folder>"));
            const QByteArray part = kept.take(landed);
            // Non-empty because part of the tmpfs was still free, shorter than the source because
            // it filled up; with other.txt in place, not even 1 MiB fits.
            QVERIFY(part.size() > 0 && part.size() < big.size());
            QVERIFY(part == big.left(part.size()));
            QVERIFY(kept.isEmpty());
        }

        // Room made and writing allowed, the retry brings the whole file.
        QVERIFY2(scratch->remount(false, "size=8m", &error), qPrintable(error));
        // The same Transfer object is run again and writes to the same path, checked through
        // landed.
        manager->retry(failing);
        QVERIFY(drained(*manager));
        QCOMPARE(failing->state(), Transfer::State::completed);
        QVERIFY(readLocal(scratch->path() + QLatin1Char('/') + landed) == big);
        QCOMPARE(readLocal(scratch->path() + QStringLiteral("/other.txt")),
                 QByteArray("already here"));
    }

    // The source holds two regular files, a FIFO, a bound Unix socket and a file that is replaced
    // by a dangling link while it is being sent; the sub folder is not a transfer of its own.
    void unreadableSourcesFailAndTheRestIsUploaded() {
        const QString source = local.fresh(QStringLiteral("unreadable")) + QStringLiteral("/up");
        writeLocal(source + QStringLiteral("/first.txt"), "first");
        writeLocal(source + QStringLiteral("/sub/second.bin"), pattern(100000, 2));
        writeLocal(source + QStringLiteral("/vanishing.txt"), "vanishing");
        const QByteArray native = QFile::encodeName(source);
        // A reader that opened a FIFO would wait for a writer; the expected outcome is the
        // not-a-regular-file sentence.
        QCOMPARE(::mkfifo(QByteArray(native + "/pipe").constData(), 0644), 0);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Closes the descriptor on any return, including one from a failed QVERIFY.
        const auto closeListener = qScopeGuard([listener] { ::close(listener); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QByteArray(native + "/socket");
        // sun_path has a fixed size and strcpy also copies the terminating NUL, hence the strict
        // comparison.
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.constData());
        // Binding creates the socket's node in the folder. listen is never called, because only
        // the node matters to the upload.
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

        // One file turns into a dangling link after it was queued, just before its turn.
        connect(manager.get(), &TransferManager::transferAdded, this, [&](Transfer* transfer) {
            if (transfer->name() != QLatin1String("vanishing.txt"))
                return;
            // Reacts when the transfer turns active: the file existed when it was queued, and the
            // link target "gone" is never created, so the read that follows fails with No such
            // file or directory.
            connect(transfer, &Transfer::stateChanged, this, [transfer, source] {
                if (transfer->state() != Transfer::State::active)
                    return;
                const QString path = source + QStringLiteral("/vanishing.txt");
                QFile::remove(path);
                QFile::link(source + QStringLiteral("/gone"), path);
            });
        });

        const QString folder = server.freshFolder(QStringLiteral("unreadable"));
        await(manager->enqueueUploads({source}, folder));
        // first.txt, second.bin, pipe, socket and vanishing.txt.
        QCOMPARE(manager->transfers().size(), 5);
        QVERIFY(drained(*manager));

        // Each file's outcome: its failure sentence, or how it ended.
        const QMap<QString, QString> expected{
            {QStringLiteral("first.txt"), QStringLiteral("completed")},
            {QStringLiteral("second.bin"), QStringLiteral("completed")},
            {QStringLiteral("pipe"),
             QStringLiteral("The file “pipe” couldn’t be read: it isn’t a regular file.")},
            {QStringLiteral("socket"),
             QStringLiteral("The file “socket” couldn’t be read: it isn’t a regular file.")},
            {QStringLiteral("vanishing.txt"),
             QStringLiteral(
                 "The file “vanishing.txt” couldn’t be read: No such file or directory.")},
        };
        // A failed transfer is recorded by its sentence, any other by its state name, so
        // "completed" marks success.
        QMap<QString, QString> outcome;
        for (const Transfer* transfer : manager->transfers())
            outcome.insert(transfer->name(),
                           transfer->failureMessage().value_or(stateName(transfer->state())));
        // Comparing the keys first reports a missing or extra name before any sentence is
        // compared.
        QCOMPARE(outcome.keys(), expected.keys());
        for (const QString& name : expected.keys())
            QCOMPARE(outcome.value(name), expected.value(name));
        // Nothing was made on the server for what could not be read.
        QCOMPARE(
            snapshot(folder + QStringLiteral("/up")),
            (QMap<QString, QByteArray>{{QStringLiteral("first.txt"), "first"},
                                       {QStringLiteral("sub"), "<folder>"},
                                       {QStringLiteral("sub/second.bin"), pattern(100000, 2)}}));
    }

    // Every link in the tree either leads back into it or resolves to nothing. The walk must end
    // without an error and send only the two regular files, and no link appears on the server.
    void linkLoopsInAnUploadedFolderEnd() {
        const QString source = local.fresh(QStringLiteral("loops")) + QStringLiteral("/tree");
        writeLocal(source + QStringLiteral("/top.txt"), "top");
        writeLocal(source + QStringLiteral("/sub/inner.txt"), "inner");
        // Back to an ancestor, to the folder itself, to the top, and a pair that only point at
        // each other.
        QVERIFY(QFile::link(QStringLiteral(".."), source + QStringLiteral("/sub/up")));
        QVERIFY(QFile::link(QStringLiteral("."), source + QStringLiteral("/sub/self")));
        QVERIFY(QFile::link(source, source + QStringLiteral("/sub/top")));
        // ping and pong point only at each other, so neither resolves to a file or folder.
        QVERIFY(QFile::link(QStringLiteral("ping"), source + QStringLiteral("/pong")));
        QVERIFY(QFile::link(QStringLiteral("pong"), source + QStringLiteral("/ping")));

        const QString folder = server.freshFolder(QStringLiteral("loops"));
        const auto walk = start(manager->enqueueUploads({source}, folder));
        QVERIFY(until([&] { return walk->done; }));
        QVERIFY(!walk->error);
        QVERIFY(drained(*manager));
        // top.txt and sub/inner.txt; none of the five links makes a transfer.
        QCOMPARE(manager->transfers().size(), 2);
        for (const Transfer* transfer : manager->transfers())
            QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(snapshot(folder + QStringLiteral("/tree")),
                 (QMap<QString, QByteArray>{{QStringLiteral("top.txt"), "top"},
                                            {QStringLiteral("sub"), "<folder>"},
                                            {QStringLiteral("sub/inner.txt"), "inner"}}));
    }
};

VORREL_TEST(LocalFaultsTest)
#include "LocalFaultsTest.moc"
