/*
 * Drives TransferManager::enqueueDownload and enqueueUploads against a live test SFTP server and
 * checks how a folder turns into one transfer per file. Each test builds a tree on the server's
 * disk or in a fresh local folder, enqueues it, reads the resulting list through remotePaths, then
 * drains the queue and compares both sides with snapshot. The server and its connected service are
 * shared by every test, while init and cleanup give each test its own manager, so transfers()
 * holds only that test's transfers. The guards are covered too: forged names that climb out of the
 * target, unreadable folders, and links that lead back into the tree being walked.
 */
#include "TransferTesting.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

using namespace TransferTesting;

// How folders become transfers: downloads and uploads walk whole trees, recreate them on the other
// side, and skip what must not be reached.
class TransferExpansionTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Connected once in initTestCase and kept for the whole case; each manager made in init
    // transfers through it.
    SFTPService service;
    LocalFolders local;
    // Remade in init and destroyed in cleanup, so no transfer from one test shows up in the next.
    std::unique_ptr<TransferManager> manager;

    // Builds the RemoteFile a browser would hand over, with the name taken from the path's last
    // component; a test may overwrite the name afterwards, as namesLeadingOutsideAreSkipped does.
    static RemoteFile remote(const QString& path, bool isDirectory) {
        RemoteFile file;
        file.path = path;
        file.name = RemotePath::lastComponent(path);
        file.isDirectory = isDirectory;
        return file;
    }

    // True when every transfer is in `state`; an empty list also gives true, so callers check the
    // list of paths before relying on it.
    bool allIn(Transfer::State state) const {
        for (const Transfer* transfer : manager->transfers()) {
            if (transfer->state() != state)
                return false;
        }
        return true;
    }

private slots:
    // Fails the whole case if the server can't start, or skips it when VORREL_ALLOW_NO_SERVER is
    // set.
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void init() { manager = std::make_unique<TransferManager>(service); }
    void cleanup() { manager.reset(); }

    void downloadRecreatesTheTreeDepthFirst() {
        const QString tree =
            server.freshFolder(QStringLiteral("download")) + QStringLiteral("/tree");
        server.makeFolder(tree + QStringLiteral("/sub/deeper"));
        server.makeFolder(tree + QStringLiteral("/emptydir"));
        server.makeFolder(tree + QStringLiteral("/zlast"));
        server.writeFile(tree + QStringLiteral("/a.txt"), pattern(70000));
        server.writeFile(tree + QStringLiteral("/.hidden"), "h");
        server.writeFile(tree + QStringLiteral("/empty"), "");
        server.writeFile(tree + QStringLiteral("/sub/b.bin"), pattern(100000, 1));
        server.writeFile(tree + QStringLiteral("/sub/deeper/c"), pattern(10, 2));
        server.writeFile(tree + QStringLiteral("/zlast/z.txt"), "z");
        const QString target = local.fresh(QStringLiteral("download"));

        // The walk runs as a task of its own, so the loop below can look at the list while the
        // tree is still being expanded.
        const auto walk = start(manager->enqueueDownload(remote(tree, true), target));
        bool shownDuringTheWalk = false;
        // Polls until the walk ends, noting whether any transfer was listed before it did:
        // transfers appear while the tree is still being walked, not all at the end.
        QVERIFY(until([&] {
            shownDuringTheWalk |= !walk->done && !manager->transfers().isEmpty();
            return walk->done;
        }));
        QVERIFY(!walk->error);
        QVERIFY(shownDuringTheWalk);

        // Folders before files at every level, each folder finished before the next.
        const QStringList paths = remotePaths(*manager);
        // Six files: a.txt, .hidden, empty, sub/b.bin, sub/deeper/c and zlast/z.txt; the empty
        // folders add no transfer.
        QCOMPARE(paths.size(), 6);
        // Folders come before files and each subtree is finished before the next, so sub/deeper/c
        // precedes sub/b.bin, and zlast follows sub. The order of the three top-level files after
        // them isn't checked.
        QCOMPARE(paths.mid(0, 3), (QStringList{tree + QStringLiteral("/sub/deeper/c"),
                                               tree + QStringLiteral("/sub/b.bin"),
                                               tree + QStringLiteral("/zlast/z.txt")}));
        for (const Transfer* transfer : manager->transfers()) {
            QCOMPARE(transfer->direction(), Transfer::Direction::download);
            QCOMPARE(transfer->name(), RemotePath::lastComponent(transfer->remotePath()));
            // The local path mirrors the remote one below the chosen folder: for tree +
            // "/sub/b.bin", mid(tree.size()) is "/sub/b.bin", which gives target +
            // "/tree/sub/b.bin".
            QCOMPARE(transfer->localPath(),
                     target + QStringLiteral("/tree") + transfer->remotePath().mid(tree.size()));
        }

        QVERIFY(drained(*manager));
        QVERIFY(allIn(Transfer::State::completed));
        // Equal snapshots show that the empty folders and the empty file were recreated as well,
        // though neither became a transfer.
        QCOMPARE(snapshot(target + QStringLiteral("/tree")), snapshot(tree));
    }

    void emptyFolderMakesTheLocalFolderOnly() {
        const QString empty =
            server.freshFolder(QStringLiteral("empty")) + QStringLiteral("/nothing");
        server.makeFolder(empty);
        const QString target = local.fresh(QStringLiteral("empty"));
        // The spy is made before enqueueing, so any change of the active count would be seen.
        QSignalSpy count(manager.get(), &TransferManager::activeCountChanged);

        // With no file in the tree, the folder is created locally, nothing is queued and the
        // manager never starts running.
        await(manager->enqueueDownload(remote(empty, true), target));
        QVERIFY(QFileInfo(target + QStringLiteral("/nothing")).isDir());
        QVERIFY(manager->transfers().isEmpty());
        QCOMPARE(count.count(), 0);
        QVERIFY(!manager->isRunning());
    }

    void unreadableFolderCountsAsEmpty() {
        const QString tree =
            server.freshFolder(QStringLiteral("unreadable")) + QStringLiteral("/tree");
        server.makeFolder(tree + QStringLiteral("/locked"));
        server.writeFile(tree + QStringLiteral("/locked/secret"), "s");
        server.writeFile(tree + QStringLiteral("/open.txt"), "o");
        const QByteArray locked = QFile::encodeName(tree + QStringLiteral("/locked"));
        // Mode 0 keeps the test account, which the SFTP session runs as, from listing the folder,
        // so the walk finds it empty.
        QCOMPARE(::chmod(locked.constData(), 0), 0);
        const QString target = local.fresh(QStringLiteral("unreadable"));

        await(manager->enqueueDownload(remote(tree, true), target));
        // Only the readable file is queued; the secret inside the locked folder never becomes a
        // transfer.
        QCOMPARE(remotePaths(*manager), QStringList{tree + QStringLiteral("/open.txt")});
        QVERIFY(drained(*manager));
        QVERIFY(allIn(Transfer::State::completed));
        // The locked folder is still recreated locally, empty; mode 0755 is put back afterwards.
        QVERIFY(QFileInfo(target + QStringLiteral("/tree/locked")).isDir());
        ::chmod(locked.constData(), 0755);
    }

    // Each name, joined to the target, resolves outside it: ".." to its parent, "a/../../x" to a
    // sibling of the target, "../target-2/x" into a neighbouring folder.
    void namesLeadingOutsideAreSkipped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDirectory");
        QTest::newRow("parent folder") << QStringLiteral("..") << true;
        QTest::newRow("parent as a file") << QStringLiteral("..") << false;
        QTest::newRow("into the parent") << QStringLiteral("../x") << false;
        QTest::newRow("folder into the parent") << QStringLiteral("../x") << true;
        QTest::newRow("down and out") << QStringLiteral("a/../../x") << true;
        QTest::newRow("into a sibling") << QStringLiteral("../target-2/x") << false;
    }
    void namesLeadingOutsideAreSkipped() {
        QFETCH(QString, name);
        QFETCH(bool, isDirectory);
        // A real folder with a file in it: were the guard missing, the walk would list and queue
        // it.
        const QString folder = server.freshFolder(QStringLiteral("crafted"));
        server.writeFile(folder + QStringLiteral("/x"), "x");
        // The path points at a real folder holding a file; only the name is forged, as a server
        // listing could report it.
        RemoteFile crafted = remote(folder, isDirectory);
        crafted.name = name;
        // The target sits inside a fresh folder of its own, so anything written beside it shows in
        // the snapshot of `around`.
        const QString around = local.fresh(QStringLiteral("around"));
        const QString target = around + QStringLiteral("/target");
        QDir().mkpath(target);

        // Only log lines from here on count, since the log covers the whole case.
        const int since = server.sftpLog().size();
        await(manager->enqueueDownload(crafted, target));
        QVERIFY(manager->transfers().isEmpty());
        // `around` holds the empty target and nothing else: no file or folder was made, either
        // inside it or next to it.
        QCOMPARE(snapshot(around),
                 (QMap<QString, QByteArray>{{QStringLiteral("target"), "<folder>"}}));
        // The folder's path is absent from the new log lines, so the service never opened or
        // listed it.
        QVERIFY(!server.sftpLog().mid(since).contains(folder));
    }

    void uploadRecreatesTheTreeWithHiddenFiles() {
        const QString source = local.fresh(QStringLiteral("upload"));
        const QString tree = source + QStringLiteral("/up");
        writeLocal(tree + QStringLiteral("/a.txt"), pattern(70000));
        writeLocal(tree + QStringLiteral("/.hidden"), "h");
        writeLocal(tree + QStringLiteral("/.config/settings"), pattern(10, 3));
        writeLocal(tree + QStringLiteral("/sub/b"), pattern(64000, 4));
        writeLocal(tree + QStringLiteral("/sub/empty"), "");
        QDir().mkpath(tree + QStringLiteral("/emptydir"));
        // A plain file beside the tree checks that single files and whole folders mix in one call.
        const QString single = source + QStringLiteral("/single.txt");
        writeLocal(single, "single");
        // The folder is there already, with something of its own.
        const QString folder = server.freshFolder(QStringLiteral("upload"));
        server.makeFolder(folder + QStringLiteral("/up"));
        server.writeFile(folder + QStringLiteral("/up/old.txt"), "old");

        // The missing path yields no transfer, and the trailing slash still names the folder "up";
        // the single file, first in the list, is also the first transfer.
        await(manager->enqueueUploads(
            {single, source + QStringLiteral("/missing"), tree + QLatin1Char('/')}, folder));
        const QStringList paths = remotePaths(*manager);
        QCOMPARE(paths.value(0), folder + QStringLiteral("/single.txt"));
        QStringList rest = paths.mid(1);
        // The files inside up are sorted before comparing, since their order isn't fixed here.
        rest.sort();
        QCOMPARE(rest, (QStringList{folder + QStringLiteral("/up/.config/settings"),
                                    folder + QStringLiteral("/up/.hidden"),
                                    folder + QStringLiteral("/up/a.txt"),
                                    folder + QStringLiteral("/up/sub/b"),
                                    folder + QStringLiteral("/up/sub/empty")}));
        for (const Transfer* transfer : manager->transfers()) {
            QCOMPARE(transfer->direction(), Transfer::Direction::upload);
            QCOMPARE(transfer->name(), QFileInfo(transfer->localPath()).fileName());
            // Local and remote paths match below their roots: folder + "/up/sub/b" gives
            // "/up/sub/b", and so source + "/up/sub/b".
            QCOMPARE(transfer->localPath(), source + transfer->remotePath().mid(folder.size()));
        }

        QVERIFY(drained(*manager));
        QVERIFY(allIn(Transfer::State::completed));
        auto uploaded = snapshot(folder + QStringLiteral("/up"));
        // The file that was already on the server survives: the upload merges into the existing
        // folder rather than replacing it.
        QCOMPARE(uploaded.take(QStringLiteral("old.txt")), QByteArray("old"));
        QCOMPARE(uploaded, snapshot(tree));
        QCOMPARE(server.readFile(folder + QStringLiteral("/single.txt")), QByteArray("single"));
    }

    void uploadIntoTheRootJoinsWithOneSlash() {
        // A unique name, so the root can't already hold it.
        const QString name = QStringLiteral("vorrel-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString tree = local.fresh(QStringLiteral("root")) + QLatin1Char('/') + name;
        writeLocal(tree + QStringLiteral("/a"), "a");
        writeLocal(tree + QStringLiteral("/sub/b"), "b");

        await(manager->enqueueUploads({tree}, QStringLiteral("/")));
        QStringList paths = remotePaths(*manager);
        paths.sort();
        // Joining "/" with the name gives one leading slash, not "//name".
        QCOMPARE(paths, (QStringList{QLatin1Char('/') + name + QStringLiteral("/a"),
                                     QLatin1Char('/') + name + QStringLiteral("/sub/b")}));
        // The test account may not write there: the queue reports it file by file.
        QVERIFY(drained(*manager));
        // Every file fails on its own, and none is dropped from the list.
        QVERIFY(allIn(Transfer::State::failed));
        // The server and the test share one disk, so this local check shows no folder was left at
        // the root.
        QVERIFY(!QFileInfo::exists(QLatin1Char('/') + name));
    }

    void linksBackToAnAncestorAreNotEnteredAgain() {
        const QString source = local.fresh(QStringLiteral("links"));
        const QString tree = source + QStringLiteral("/tree");
        const QString outside = source + QStringLiteral("/outside");
        writeLocal(tree + QStringLiteral("/a/file"), "f");
        writeLocal(outside + QStringLiteral("/o.txt"), "o");
        // a/up and self lead back to tree, an ancestor of the place where each sits; entering them
        // would walk the tree again without end, so the walk skips them.
        QVERIFY(QFile::link(QStringLiteral(".."), tree + QStringLiteral("/a/up")));
        QVERIFY(QFile::link(QStringLiteral("."), tree + QStringLiteral("/self")));
        // Links that lead elsewhere are followed, twice if two of them lead to the same place.
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/out")));
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/out2")));
        // A link to a file uploads that file's contents under the link's name; the dangling link
        // yields nothing.
        QVERIFY(QFile::link(QStringLiteral("a/file"), tree + QStringLiteral("/filelink")));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), tree + QStringLiteral("/dangling")));
        const QString folder = server.freshFolder(QStringLiteral("links"));

        await(manager->enqueueUploads({tree}, folder));
        QStringList paths = remotePaths(*manager);
        paths.sort();
        const QString up = folder + QStringLiteral("/tree");
        // No path runs through a/up, self or dangling; out and out2 each bring their own copy of
        // o.txt.
        QCOMPARE(
            paths,
            (QStringList{up + QStringLiteral("/a/file"), up + QStringLiteral("/filelink"),
                         up + QStringLiteral("/out/o.txt"), up + QStringLiteral("/out2/o.txt")}));
        QVERIFY(drained(*manager));
        QVERIFY(allIn(Transfer::State::completed));
        // On the server the links have become plain folders and files holding what they led to.
        QCOMPARE(snapshot(up), (QMap<QString, QByteArray>{{QStringLiteral("a"), "<folder>"},
                                                          {QStringLiteral("a/file"), "f"},
                                                          {QStringLiteral("filelink"), "f"},
                                                          {QStringLiteral("out"), "<folder>"},
                                                          {QStringLiteral("out/o.txt"), "o"},
                                                          {QStringLiteral("out2"), "<folder>"},
                                                          {QStringLiteral("out2/o.txt"), "o"}}));
    }
};

VORREL_TEST(TransferExpansionTest)
#include "TransferExpansionTest.moc"
