/*
 * Tests the service's upward folder walk and its reads of repository facts against a real SFTP
 * server, on fixtures that the test writes directly to the server's disk. A fixture is a Tree of
 * Nodes that build() lays out under a fresh folder, putting that folder's path in place of {base};
 * it makes FIFOs owned by the server's account, and a timer watches each one for anything that
 * opens it. The data-driven locate and readInfo tests compare the result, the cache contents and
 * the number of SFTP requests counted in the server's log since the probe began. Further tests pin
 * down the cache: reuse, the 64-level limit, emptying past 512 entries, and no leftovers after a
 * disconnect. The shared service's cache is cleared before each test, and the FIFO bookkeeping is
 * reset after each.
 */
#include "git/GitStatusService.h"
#include "GitProbe.h"
#include "browser/SFTPBrowser.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/TestServer.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One entry of a fixture on the server's disk, its path relative to the test's folder. "{base}"
// in a file's bytes becomes that folder's absolute path.
struct Node {
    // Decides what build makes: a file holding `bytes`, a folder, or a named pipe; bytes matter
    // only for files.
    enum class Kind { file, folder, fifo };
    Kind kind = Kind::file;
    QString path;
    QByteArray bytes;
};
using Tree = QVector<Node>;

// Shorthands so that fixture tables read as lists of paths; folders and FIFOs get empty bytes.
Node file(const char* path, const QByteArray& bytes) {
    return {Node::Kind::file, QString::fromUtf8(path), bytes};
}
Node folder(const char* path) {
    return {Node::Kind::folder, QString::fromUtf8(path), {}};
}
Node fifo(const char* path) {
    return {Node::Kind::fifo, QString::fromUtf8(path), {}};
}

// Each holds forty hex digits, the length of a SHA-1 name; no objects are written, only refs that
// hold these values.
const QByteArray hashA = "e83c5163316f89bfbde7d9ab23ca2e25604af290";
const QByteArray hashB = "0d1f2c3b4a5968778695a4b3c2d1e0f0a1b2c3d4";
const QByteArray hashC = "5f0c6e1a2b3c4d5e6f708192a3b4c5d6e7f80911";
// Sixty-four hex digits, the length of a SHA-256 name.
const QByteArray hash256 = "9e4c1f0b7a2d3e5f6081a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f7";

// `head` padded with line breaks to exactly `size` bytes.
QByteArray padded(const QByteArray& head, int size) {
    // For example, padded("gitdir: ../store\n", 4096) adds 4,079 line breaks to the 17-byte head,
    // so the size rows sit exactly on their limit.
    return head + QByteArray(size - head.size(), '\n');
}

// A gitdir line that rises `levels` folders: climbing(2) gives "gitdir: ../../elsewhere/.git\n".
QByteArray climbing(int levels) {
    QByteArray value = "gitdir: ";
    for (int i = 0; i < levels; ++i)
        value += "../";
    return value + "elsewhere/.git\n";
}

// A repository in "repo" whose git directory holds the given files.
Tree repository(std::initializer_list<std::pair<const char*, QByteArray>> files) {
    // The git directory comes first so that it exists even with no files; each given path is
    // placed under repo/.git.
    Tree tree{folder("repo/.git")};
    for (const auto& [path, bytes] : files)
        tree.append(
            {Node::Kind::file, QStringLiteral("repo/.git/") + QString::fromUtf8(path), bytes});
    return tree;
}

// Shorthand for an absent expected value in data rows.
const std::optional<QString> none;

using Location = GitStatusService::Location;
// What the cache holds for a folder: no entry, or a location or none.
using Cached = std::optional<std::optional<Location>>;

// Wraps bytes as a present optional for the expected columns.
std::optional<QString> some(const QByteArray& text) {
    return QString::fromUtf8(text);
}

} // namespace

// Q_DECLARE_METATYPE lets Tree serve as a column type in QTest data tables.
Q_DECLARE_METATYPE(Tree)

// The walk and the reads against a real server, on fixtures written to its disk.
class GitStatusServiceTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPService service;
    // One service for all tests; init clears its cache so that rows do not see one another's
    // results.
    GitStatusService git{service};
    // One polling timer per FIFO of the current fixture; cleanup destroys them, which stops them.
    std::vector<std::unique_ptr<QTimer>> fifoWatchers;
    QStringList fifos;
    // Set by a watcher that found a reader at its FIFO, and read by verifyNoFifoOpened.
    bool fifoOpened = false;

    // The probe must never open a FIFO: the server would wait in its open for a writer, holding
    // up the channel for good. Should it open one anyway, as often as it does, this notes it and
    // lets the open finish, so that the fault fails the test instead of hanging it.
    void watchFifo(const QString& path) {
        auto watcher = std::make_unique<QTimer>();
        // The timer is the context object, so destroying it in cleanup also drops this connection.
        connect(watcher.get(), &QTimer::timeout, watcher.get(), [this, path] {
            // Without a reader at the other end this open fails at once.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return;
            ::close(fd);
            // Opening for writing succeeded, so something holds the FIFO open for reading; this
            // open also releases that reader, and the close gives it end of file.
            fifoOpened = true;
        });
        // The FIFO is polled every 50 ms until cleanup.
        watcher->start(50);
        fifoWatchers.push_back(std::move(watcher));
    }

    // Lays out `tree` under `base` in list order, so a later node overwrites an earlier file at
    // the same path. A failing QVERIFY here returns from build only, which is why callers check
    // currentTestFailed.
    void build(const Tree& tree, const QString& base) {
        for (const Node& node : tree) {
            const QString path = base + QLatin1Char('/') + node.path;
            switch (node.kind) {
            case Node::Kind::folder:
                server.makeFolder(path);
                break;
            case Node::Kind::file:
                // Parent folders are made first, since a fixture may list a file without listing
                // its folders.
                server.makeFolder(QFileInfo(path).path());
                // Replacing in a copy leaves the Tree's own bytes untouched; {base} becomes the
                // absolute path, for gitdir values that must be absolute.
                server.writeFile(path, QByteArray(node.bytes).replace("{base}", base.toUtf8()));
                break;
            case Node::Kind::fifo: {
                server.makeFolder(QFileInfo(path).path());
                const QByteArray native = QFile::encodeName(path);
                // mkfifo fails if anything already exists at the path.
                QVERIFY(::mkfifo(native.constData(), 0644) == 0);
                // The account's own, as a FIFO its user made in a repository would be.
                const passwd* account = ::getpwnam(qPrintable(TestServer::userName()));
                QVERIFY(account &&
                        ::chown(native.constData(), account->pw_uid, account->pw_gid) == 0);
                // The path is recorded for the log check and watched from now on.
                fifos.append(path);
                watchFifo(path);
                break;
            }
            }
        }
    }

    // Neither asked the server to open a FIFO of the fixture since `since` nor got one open.
    void verifyNoFifoOpened(int since) const {
        QVERIFY(!fifoOpened);
        // Only the part of the log written since the probe started is searched.
        const QString log = server.sftpLog().mid(since);
        for (const QString& path : fifos)
            QVERIFY2(!log.contains(QStringLiteral("open \"%1\"").arg(path)), qPrintable(path));
    }

    int logged(const QString& what, int since) const {
        // Counts occurrences of `what` in the log after index `since`; the two helpers below count
        // STAT and OPEN requests by the wording the server logs.
        return server.sftpLog().mid(since).count(what);
    }
    int stats(int since) const { return logged(QStringLiteral("stat name \""), since); }
    int opens(int since) const { return logged(QStringLiteral("open \""), since); }

private slots:
    // Connects once; every test shares this service.
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    // Each test starts from an empty cache, so walk costs and cache sizes come out exact.
    void init() { git.clearCache(); }
    void cleanup() {
        // Dropping the watchers stops them from polling FIFOs of a finished test.
        fifoWatchers.clear();
        fifos.clear();
        fifoOpened = false;
    }

    void locate_data() {
        QTest::addColumn<Tree>("tree");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("gitDirectory");
        QTest::addColumn<QStringList>(
            "cached"); // the folders examined, each cached with the result

        // From srv/app/src/lib, three folders are examined before srv/app's .git folder answers,
        // and each gets the same cached location.
        QTest::newRow("nested start folder")
            << Tree{folder("srv/app/.git"), folder("srv/app/src/lib")}
            << QStringLiteral("srv/app/src/lib") << QStringLiteral("srv/app")
            << QStringLiteral("srv/app/.git")
            << QStringList{QStringLiteral("srv/app/src/lib"), QStringLiteral("srv/app/src"),
                           QStringLiteral("srv/app")};
        // The gitdir is relative to the .git file's folder: srv/wt1 with
        // ../main/.git/worktrees/wt1 gives srv/main/.git/worktrees/wt1.
        QTest::newRow("worktree file climbing with ..")
            << Tree{file("srv/wt1/.git", "gitdir: ../main/.git/worktrees/wt1\n"),
                    folder("srv/wt1/docs")}
            << QStringLiteral("srv/wt1/docs") << QStringLiteral("srv/wt1")
            << QStringLiteral("srv/main/.git/worktrees/wt1")
            << QStringList{QStringLiteral("srv/wt1/docs"), QStringLiteral("srv/wt1")};
        // Spaces around the value and the CR are dropped, only the first line counts, and
        // store/./x.git becomes store/x.git.
        QTest::newRow("absolute gitdir with CR LF and spaces")
            << Tree{file("wt/.git", "gitdir:   {base}/store/./x.git  \r\nignored\r\n")}
            << QStringLiteral("wt") << QStringLiteral("wt") << QStringLiteral("store/x.git")
            << QStringList{QStringLiteral("wt")};
        // At exactly 4,096 bytes the file is still read: the gitdir line followed by 4,079 line
        // breaks.
        QTest::newRow(".git file of exactly 4,096 bytes")
            << Tree{folder("repo/.git"), file("repo/wt/.git", padded("gitdir: ../store\n", 4096))}
            << QStringLiteral("repo/wt") << QStringLiteral("repo/wt")
            << QStringLiteral("repo/store") << QStringList{QStringLiteral("repo/wt")};

        // A .git that names no usable git directory: the walk goes on to the folder above.
        const auto movesUp = [](const char* name, const Node& dotGit) {
            // In each of these rows repo/sub/.git is rejected, so both repo/sub and repo are
            // examined and both are cached with repo's location.
            QTest::newRow(name) << Tree{folder("repo/.git"), dotGit} << QStringLiteral("repo/sub")
                                << QStringLiteral("repo") << QStringLiteral("repo/.git")
                                << QStringList{QStringLiteral("repo/sub"), QStringLiteral("repo")};
        };
        movesUp("gitdir climbing above /", file("repo/sub/.git", climbing(64)));
        movesUp("no gitdir: line", file("repo/sub/.git", "worktree /x\n"));
        movesUp("gitdir: on the second line", file("repo/sub/.git", "x\ngitdir: /x\n"));
        movesUp("empty gitdir", file("repo/sub/.git", "gitdir:  \n"));
        movesUp("not UTF-8", file("repo/sub/.git", "gitdir: /x\xff\n"));
        movesUp("control character", file("repo/sub/.git", "gitdir: /x\x1by\n"));
        // The value is a slash and 1,024 x's, 1,025 characters in all.
        movesUp("value over 1,024 characters",
                file("repo/sub/.git", "gitdir: /" + QByteArray(1024, 'x') + "\n"));
        // One byte past the size that the earlier row accepts.
        movesUp(".git file of 4,097 bytes",
                file("repo/sub/.git", padded("gitdir: ../store\n", 4097)));
        movesUp(".git is a FIFO", fifo("repo/sub/.git"));
    }
    void locate() {
        QFETCH(Tree, tree);
        QFETCH(QString, start);
        QFETCH(QString, root);
        QFETCH(QString, gitDirectory);
        QFETCH(QStringList, cached);
        const QString base = server.freshFolder(QStringLiteral("locate"));
        build(tree, base);
        // A QVERIFY failing inside build only left build, so the test stops here rather than
        // probing a half-made tree.
        if (QTest::currentTestFailed())
            return;
        const auto absolute = [&](const QString& path) -> QString {
            return base + QLatin1Char('/') + path;
        };

        // Every row finds a repository; the rows differ in where it is and in how many folders end
        // up cached.
        const std::optional<Location> expected = Location{absolute(root), absolute(gitDirectory)};
        const int since = server.sftpLog().size();
        QCOMPARE(await(git.locate(absolute(start))), expected);
        // A cache size equal to the listed folders shows that nothing beyond them was examined and
        // cached.
        QCOMPARE(git.cacheSize(), cached.size());
        for (const QString& folder : cached)
            QCOMPARE(git.cachedLocation(absolute(folder)), Cached(expected));
        verifyNoFifoOpened(since);
    }

    void readInfo_data() {
        QTest::addColumn<Tree>("tree");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("found");
        QTest::addColumn<std::optional<QString>>("branch");
        QTest::addColumn<std::optional<QString>>("shortHash");
        QTest::addColumn<std::optional<QString>>("defaultBranch");
        const QString repo = QStringLiteral("repo");
        // The usual HEAD naming main, and an origin HEAD naming origin/main, reused across the
        // rows.
        const auto refMain = std::pair{"HEAD", QByteArray("ref: refs/heads/main\n")};
        const auto originHead =
            std::pair{"refs/remotes/origin/HEAD", QByteArray("ref: refs/remotes/origin/main\n")};
        // It starts with #, like the first line git writes to packed-refs, and the rows expect it
        // to be passed over.
        const QByteArray packedHeader = "# pack-refs with: peeled fully-peeled sorted \n";

        // The default branch keeps everything after refs/remotes/origin/, slashes included.
        QTest::newRow("loose branch, default branch with a slash")
            << repository({refMain,
                           {"refs/heads/main", hashA + "\n"},
                           {"refs/remotes/origin/HEAD", "ref: refs/remotes/origin/release/2.x\n"}})
            << repo << true << some("main") << some(hashA.left(7)) << some("release/2.x");
        // Among the packed lines, the one for refs/heads/main decides, not the first line; the
        // tag's ^ line follows it, and with no origin HEAD the default branch is absent.
        QTest::newRow("packed refs only")
            << repository({refMain,
                           {"packed-refs", packedHeader + hashC + " refs/heads/maint\n" + hashB +
                                               " refs/heads/main\n" + hashA + " refs/tags/v1\n^" +
                                               hashC + "\n"}})
            << repo << true << some("main") << some(hashB.left(7)) << none;
        // A loose ref that holds a symbolic ref instead of a hash is passed over, and packed-refs
        // answers.
        QTest::newRow("a loose ref that is no hash falls back to packed-refs")
            << repository({refMain,
                           {"refs/heads/main", "ref: refs/heads/other\n"},
                           {"packed-refs", hashB + " refs/heads/main\n"}})
            << repo << true << some("main") << some(hashB.left(7)) << none;
        // The header is padded to 4,194,304 − 57 bytes, then come 40 hex digits and "
        // refs/heads/main\n" (17 bytes), which makes exactly 4 MiB, still read.
        QTest::newRow("packed-refs of exactly 4 MiB")
            << repository({refMain,
                           {"packed-refs",
                            padded(packedHeader, 4194304 - 57) + hashB + " refs/heads/main\n"}})
            << repo << true << some("main") << some(hashB.left(7)) << none;
        // One byte longer, packed-refs is skipped: the branch is known but its hash is not.
        QTest::newRow("packed-refs over 4 MiB is not read")
            << repository({refMain,
                           {"packed-refs",
                            padded(packedHeader, 4194305 - 57) + hashB + " refs/heads/main\n"}})
            << repo << true << some("main") << none << none;
        // A branch with no ref yet is still found, with the hash absent and the default branch
        // taken from origin.
        QTest::newRow("unborn branch")
            << repository({{"HEAD", "ref: refs/heads/fresh\n"}, originHead}) << repo << true
            << some("fresh") << none << some("main");
        // A HEAD naming a tag that exists nowhere gives no result at all, unlike the unborn branch
        // above.
        QTest::newRow("unresolvable tag")
            << repository({{"HEAD", "ref: refs/tags/v1\n"}, originHead}) << repo << false << none
            << none << none;
        // With the tag resolved there is a hash, but the branch stays absent.
        QTest::newRow("resolvable tag")
            << repository({{"HEAD", "ref: refs/tags/v1\n"}, {"refs/tags/v1", hashA}, originHead})
            << repo << true << none << some(hashA.left(7)) << some("main");
        // Leading blank lines, spaces, CR and no space after ref: are all accepted; the ref file
        // itself has no line break.
        QTest::newRow("HEAD with blank lines, CR LF and no space after ref:")
            << repository(
                   {{"HEAD", "\r\n\r\n  ref:refs/heads/main \r\n"}, {"refs/heads/main", hashA}})
            << repo << true << some("main") << some(hashA.left(7)) << none;
        // An upper-case hash is accepted and shortened in lower case; when detached, the default
        // branch stays absent even though origin's HEAD exists.
        QTest::newRow("detached, upper case, origin HEAD not consulted")
            << repository({{"HEAD", hashA.toUpper() + "\n"}, originHead}) << repo << true << none
            << some(hashA.left(7)) << none;
        QTest::newRow("detached at 64 hex digits") << repository({{"HEAD", hash256 + "\n"}}) << repo
                                                   << true << none << some(hash256.left(7)) << none;
        // A detached HEAD needs exactly 40 or 64 hex digits; 39 or 41 gives no result.
        QTest::newRow("detached at 39 hex digits") << repository({{"HEAD", hashA.left(39) + "\n"}})
                                                   << repo << false << none << none << none;
        QTest::newRow("detached at 41 hex digits")
            << repository({{"HEAD", hashA + "0\n"}}) << repo << false << none << none << none;
        QTest::newRow("loose ref of 64 hex digits")
            << repository({refMain, {"refs/heads/main", hash256 + "\n"}}) << repo << true
            << some("main") << some(hash256.left(7)) << none;
        // A loose ref of the wrong length leaves the branch known and only the hash absent.
        QTest::newRow("loose ref of 39 hex digits")
            << repository({refMain, {"refs/heads/main", hashA.left(39) + "\n"}}) << repo << true
            << some("main") << none << none;
        QTest::newRow("loose ref of 41 hex digits")
            << repository({refMain, {"refs/heads/main", hashA + "1\n"}}) << repo << true
            << some("main") << none << none;
        // Without a usable HEAD the whole result is absent, here and in the non-UTF-8 and
        // oversized rows below.
        QTest::newRow("no HEAD") << repository({{"refs/heads/main", hashA}}) << repo << false
                                 << none << none << none;
        QTest::newRow("HEAD not UTF-8") << repository({{"HEAD", "ref: refs/heads/caf\xe9\n"}})
                                        << repo << false << none << none << none;
        // padded makes HEAD 4,097 bytes long.
        QTest::newRow("HEAD over 4,096 bytes")
            << repository(
                   {{"HEAD", padded("ref: refs/heads/main\n", 4097)}, {"refs/heads/main", hashA}})
            << repo << false << none << none << none;
        // Origin's HEAD points outside refs/remotes/origin/, and the row expects no default branch
        // from it.
        QTest::newRow("origin HEAD naming a local branch")
            << repository({refMain,
                           {"refs/heads/main", hashA},
                           {"refs/remotes/origin/HEAD", "ref: refs/heads/main\n"}})
            << repo << true << some("main") << some(hashA.left(7)) << none;

        // HEAD names a ref git could never have written; the file it seems to name is there.
        const auto unparseable = [&](const char* name, const QByteArray& ref, const char* file) {
            // The file the bad ref seems to name exists and holds a valid hash, so an absent
            // result shows that the name itself was refused.
            QTest::newRow(name) << repository({{"HEAD", "ref: " + ref + "\n"}, {file, hashA}})
                                << repo << false << none << none << none;
        };
        unparseable("component begins with a dot", "refs/heads/.hidden", "refs/heads/.hidden");
        unparseable("component ends in .lock", "refs/heads/topic.lock", "refs/heads/topic.lock");
        unparseable("space", "refs/heads/my branch", "refs/heads/my branch");
        unparseable("doubled slash", "refs//heads/main", "refs/heads/main");
        unparseable("no leading refs/", "heads/main", "heads/main");
        // Joined naively, refs/heads/../../ORIG_HEAD would reach the ORIG_HEAD file the fixture
        // provides.
        unparseable("climbing out of the git directory", "refs/heads/../../ORIG_HEAD", "ORIG_HEAD");

        // A linked worktree: its own HEAD, everything else shared through commondir.
        const Tree worktreeWithoutCommondir{
            file("main/.git/HEAD", "ref: refs/heads/main\n"),
            file("main/.git/packed-refs",
                 packedHeader + hashA + " refs/heads/main\n" + hashB + " refs/heads/feature\n"),
            file("main/.git/refs/remotes/origin/HEAD", "ref: refs/remotes/origin/main\n"),
            file("main/.git/worktrees/wt1/HEAD", "ref: refs/heads/feature\n"),
            file("wt1/.git", "gitdir: ../main/.git/worktrees/wt1\n"),
        };
        // commondir ../.. is relative to main/.git/worktrees/wt1 and leads to main/.git, where
        // packed-refs and origin's HEAD are kept.
        const Tree worktree =
            worktreeWithoutCommondir + Tree{file("main/.git/worktrees/wt1/commondir", "../..\n")};
        // feature's hash, hashB, comes from the common packed-refs.
        QTest::newRow("worktree: ref and default branch from the common directory")
            << worktree << QStringLiteral("wt1") << true << some("feature") << some(hashB.left(7))
            << some("main");
        Tree ownFiles = worktree;
        ownFiles << file("main/.git/worktrees/wt1/refs/heads/feature", hashC)
                 << file("main/.git/worktrees/wt1/refs/remotes/origin/HEAD",
                         "ref: refs/remotes/origin/trunk\n");
        // The loose ref and the origin HEAD in the worktree's own directory win over the common
        // directory's packed entry and origin HEAD.
        QTest::newRow("worktree: its own files come first")
            << ownFiles << QStringLiteral("wt1") << true << some("feature") << some(hashC.left(7))
            << some("trunk");
        Tree selfCommon = worktree;
        // Listed after the ../.. commondir, so build overwrites it with "."; the common directory
        // is then wt1's own, which holds no feature ref and no origin HEAD.
        selfCommon << file("main/.git/worktrees/wt1/commondir", ".\n");
        QTest::newRow("worktree: commondir naming itself")
            << selfCommon << QStringLiteral("wt1") << true << some("feature") << none << none;

        // A FIFO where git keeps a file is never opened: the server would wait in the open,
        // holding up the channel. It counts as that file being unreadable.
        QTest::newRow("HEAD is a FIFO") << Tree{folder("repo/.git"), fifo("repo/.git/HEAD"),
                                                file("repo/.git/refs/heads/main", hashA)}
                                        << repo << false << none << none << none;
        // The loose ref is a FIFO, so it is treated as missing and packed-refs gives the hash.
        QTest::newRow("loose ref is a FIFO, packed-refs decides")
            << repository({refMain, {"packed-refs", hashB + " refs/heads/main\n"}}) +
                   Tree{fifo("repo/.git/refs/heads/main")}
            << repo << true << some("main") << some(hashB.left(7)) << none;
        // With packed-refs unreadable and no loose ref for main, the hash is absent, but origin's
        // HEAD still gives the default branch.
        QTest::newRow("packed-refs is a FIFO")
            << repository({refMain, originHead}) + Tree{fifo("repo/.git/packed-refs")} << repo
            << true << some("main") << none << some("main");
        QTest::newRow("origin HEAD is a FIFO")
            << repository({refMain, {"refs/heads/main", hashA}}) +
                   Tree{fifo("repo/.git/refs/remotes/origin/HEAD")}
            << repo << true << some("main") << some(hashA.left(7)) << none;
        // An unreadable commondir leaves only wt1's own directory, just as when commondir names
        // itself.
        QTest::newRow("worktree: commondir is a FIFO")
            << worktreeWithoutCommondir + Tree{fifo("main/.git/worktrees/wt1/commondir")}
            << QStringLiteral("wt1") << true << some("feature") << none << none;
    }
    void readInfo() {
        QFETCH(Tree, tree);
        QFETCH(QString, start);
        QFETCH(bool, found);
        QFETCH(std::optional<QString>, branch);
        QFETCH(std::optional<QString>, shortHash);
        QFETCH(std::optional<QString>, defaultBranch);
        const QString base = server.freshFolder(QStringLiteral("info"));
        build(tree, base);
        if (QTest::currentTestFailed())
            return;

        // The root is the start folder, since every tree here has its .git directly in `start`.
        const std::optional<GitRepoInfo> expected =
            found ? std::optional(GitRepoInfo{base + QLatin1Char('/') + start, branch, shortHash,
                                              defaultBranch})
                  : std::nullopt;
        const int since = server.sftpLog().size();
        // Started rather than awaited, so a probe stuck on a FIFO fails the check below instead of
        // blocking the test.
        const auto probed = ::start(probe(&git, base + QLatin1Char('/') + start));
        QVERIFY2(waitUntil([&] { return probed->done; }), "the probe never ended");
        QCOMPARE(*probed->value, expected);
        // One STAT to find the repository; the facts take at most nine reads.
        QVERIFY(opens(since) <= 9);
        verifyNoFifoOpened(since);
        // The channel still serves.
        QCOMPARE(failureOf(service.listDirectory(base)), nullptr);
    }

    void aCachedFolderCostsNoRequestsButFactsAreReadAnew() {
        const QString base = server.freshFolder(QStringLiteral("cost"));
        build(repository({{"HEAD", "ref: refs/heads/main\n"}, {"refs/heads/main", hashA}}), base);
        server.makeFolder(base + QStringLiteral("/repo/a/b/c"));
        const QString deep = base + QStringLiteral("/repo/a/b/c");
        const Location expected{base + QStringLiteral("/repo"),
                                base + QStringLiteral("/repo/.git")};

        // The first walk caches c, b, a and repo, four entries.
        QCOMPARE(await(git.locate(deep)), std::optional(expected));
        int since = server.sftpLog().size();
        QCOMPARE(await(git.locate(deep)), std::optional(expected));
        // repo/a is among the cached folders, so it costs nothing either.
        QCOMPARE(await(git.locate(base + QStringLiteral("/repo/a"))), std::optional(expected));
        // No STAT or OPEN has been sent since the first walk.
        QCOMPARE(stats(since) + opens(since), 0);

        // A folder below a cached one examines only the new folders.
        server.makeFolder(deep + QStringLiteral("/d"));
        // Only d is new, so one STAT is sent and the cache grows from 4 to 5 entries.
        QCOMPARE(await(git.locate(deep + QStringLiteral("/d"))), std::optional(expected));
        QCOMPARE(stats(since), 1);
        QCOMPARE(git.cacheSize(), 5);

        // A commit on the server shows at once: nothing of HEAD or the refs is kept.
        QCOMPARE(await(git.readInfo(expected))->shortHash, some(hashA.left(7)));
        server.writeFile(base + QStringLiteral("/repo/.git/refs/heads/main"), hashB + "\n");
        QCOMPARE(await(git.readInfo(expected))->shortHash, some(hashB.left(7)));

        git.clearCache();
        QCOMPARE(git.cacheSize(), 0);
        since = server.sftpLog().size();
        QCOMPARE(await(git.locate(deep)), std::optional(expected));
        // With the cache emptied, the full walk of four folders is made again.
        QCOMPARE(stats(since), 4);
    }

    void seventyLevelsDeepExamineSixtyFour() {
        const QString base = server.freshFolder(QStringLiteral("deep"));
        // levels[0] is base and levels[70] is the deepest folder.
        QStringList levels{base};
        for (int i = 1; i <= 70; ++i)
            levels.append(levels.last() + QStringLiteral("/d%1").arg(i));
        server.makeFolder(levels.last());

        const int since = server.sftpLog().size();
        QCOMPARE(await(git.locate(levels.last())), std::optional<Location>());
        // The walk stops after 64 folders, levels[70] down to levels[7], each cached as no working
        // copy; levels[6] is never examined.
        QCOMPARE(stats(since), 64);
        QCOMPARE(git.cacheSize(), 64);
        for (int i = 70; i >= 7; --i)
            QCOMPARE(git.cachedLocation(levels[i]), Cached(std::optional<Location>()));
        QCOMPARE(git.cachedLocation(levels[6]), Cached());
    }

    void theCacheEmptiesWhenAnInsertionWouldPassFiveHundredTwelve() {
        const QString base = server.freshFolder(QStringLiteral("overflow"));
        build(repository({}), base);
        const QString repo = base + QStringLiteral("/repo");
        const auto child = [&](int i) -> QString { return repo + QStringLiteral("/f%1").arg(i); };
        const std::optional<Location> expected = Location{repo, repo + QStringLiteral("/.git")};

        // The first lookup caches the child and the repository, each later one only its child.
        for (int i = 1; i <= 511; ++i)
            QCOMPARE(await(git.locate(child(i))), expected);
        // 511 lookups make 512 entries: 2 for the first lookup and 1 for each of the other 510.
        QCOMPARE(git.cacheSize(), 512);
        QCOMPARE(git.cachedLocation(child(1)), Cached(expected));
        QCOMPARE(git.cachedLocation(repo), Cached(expected));

        // This insertion would make 513 entries, so the cache is emptied first and then holds only
        // child(512); repo is gone.
        QCOMPARE(await(git.locate(child(512))), expected);
        QCOMPARE(git.cacheSize(), 1);
        QCOMPARE(git.cachedLocation(child(512)), Cached(expected));
        QCOMPARE(git.cachedLocation(repo), Cached());
    }

    // A probe that a disconnect cuts off finds nothing; that must not stand in the cache as "no
    // working copy" for the next connection.
    void aProbeCutOffByADisconnectLeavesNoTrace_data() {
        QTest::addColumn<bool>("frozen");
        // When frozen, the server stops answering, so the probe is still waiting when the
        // disconnect comes; otherwise the disconnect simply follows the probe's start.
        QTest::newRow("server frozen under the probe") << true;
        QTest::newRow("disconnect as the probe starts") << false;
    }
    void aProbeCutOffByADisconnectLeavesNoTrace() {
        QFETCH(bool, frozen);
        const QString base = server.freshFolder(QStringLiteral("cut-off"));
        build(repository({{"HEAD", "ref: refs/heads/main\n"}, {"refs/heads/main", hashA}}), base);
        const QString repo = base + QStringLiteral("/repo");
        const QString inside = repo + QStringLiteral("/src");
        server.makeFolder(inside);

        SFTPBrowser browser;
        server.fillLogin(browser);
        await(browser.connect(base));
        // The browser's own probe of the start folder has ended.
        QVERIFY(waitUntil([&] { return browser.gitStatus().cachedLocation(base).has_value(); }));

        if (frozen)
            server.pauseSessions();
        // Resumes the sessions even if a check below fails, so later tests find the server
        // answering.
        const auto resume = qScopeGuard([&] { server.resumeSessions(); });
        // Started rather than awaited, so that the disconnect lands while it runs.
        const auto cutOff = ::start(browser.gitStatus().locate(inside));
        await(browser.disconnect());
        QVERIFY(waitUntil([&] { return cutOff->done; }));
        // The cache is empty after the disconnect, so no "none" left by the cut-off probe remains.
        QCOMPARE(browser.gitStatus().cacheSize(), 0);
        // Resumed here for the reconnect; the guard's later call repeats it.
        server.resumeSessions();

        await(browser.connect(inside));
        QVERIFY(browser.isConnected());
        QVERIFY(waitUntil([&] { return browser.gitInfo().has_value(); }));
        // A fresh probe after reconnecting finds the repository, so nothing false carried over.
        QCOMPARE(browser.gitInfo(), std::optional(GitRepoInfo{repo, QStringLiteral("main"),
                                                              some(hashA.left(7)), none}));
        await(browser.disconnect());
    }

    void withoutAChannelEverythingIsAbsent() {
        SFTPService closed;
        GitStatusService probe(closed);
        // A relative path is taken from the root.
        QCOMPARE(await(probe.locate(QStringLiteral("srv/app"))), std::optional<Location>());
        // The relative srv/app becomes /srv/app; /srv/app, /srv and / are examined and each is
        // cached as none, three entries.
        QCOMPARE(probe.cacheSize(), 3);
        for (const char* folder : {"/srv/app", "/srv", "/"})
            QCOMPARE(probe.cachedLocation(QString::fromLatin1(folder)),
                     Cached(std::optional<Location>()));
        // readInfo likewise gives no result when nothing can be read.
        QCOMPARE(await(probe.readInfo({QStringLiteral("/srv"), QStringLiteral("/srv/.git")})),
                 std::optional<GitRepoInfo>());
    }
};

VORREL_TEST(GitStatusServiceTest)
#include "GitStatusServiceTest.moc"
