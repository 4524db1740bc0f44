/*
 * Builds real repositories with the git program on the server's disk, then checks that the probe,
 * reading through the SFTP service as the server's account, reports the root, branch, short hash
 * and remote default branch that git itself gives. A helper runs git with a fixed identity and no
 * outside configuration, and it keeps git's standard error in `failure` so that each step can say
 * why it stopped. Because git writes as root, shareWithAccount opens the folder to the account
 * before probing. The service connects once for the whole class, and each test works in a fresh
 * folder of its own.
 */
#include "GitProbe.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

// The probe against repositories made by the real git program on the server's disk.
class GitRepositoryTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPService service;
    QString failure;

    // Runs git in `folder`; its output, or none with `failure` set.
    std::optional<QString> git(const QString& folder, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of the machine's or the user's git configuration applies.
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
        // The -c settings come before the subcommand, so they hold for this run alone: a fixed
        // identity lets commits succeed, init.defaultBranch=main fixes the branch the expectations
        // name, and safe.directory=* lets git work in folders owned by another user.
        process.start(QStringLiteral("git"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Vorrel Test"),
                                  QStringLiteral("-c"),
                                  QStringLiteral("user.email=test@vorrel.invalid"),
                                  QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main"),
                                  QStringLiteral("-c"), QStringLiteral("safe.directory=*")} +
                          arguments);
        // The wait is one minute; a timeout, a crash or a nonzero exit all count as failure, with
        // git's standard error kept for the QVERIFY2 message.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            failure = QStringLiteral("git %1: %2")
                          .arg(arguments.join(QLatin1Char(' ')),
                               QString::fromUtf8(process.readAllStandardError()));
            return std::nullopt;
        }
        // The output is trimmed, so rev-parse gives the bare hash without its line break.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // A repository with one commit in `folder`/repo; returns its path.
    QString committedRepository(const QString& folder) {
        const QString repo = folder + QStringLiteral("/repo");
        // The path argument makes init create repo itself inside `folder`; an empty return tells
        // the caller to read `failure`.
        if (!git(folder, {QStringLiteral("init"), QStringLiteral("-q"), repo}))
            return {};
        // The nested file gives tests a start folder two levels below the repository root.
        server.makeFolder(repo + QStringLiteral("/src/lib"));
        server.writeFile(repo + QStringLiteral("/src/lib/a.txt"), "a\n");
        if (!git(repo, {QStringLiteral("add"), QStringLiteral(".")}) ||
            !git(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                        QStringLiteral("first")}))
            return {};
        return repo;
    }

    // What git makes is root's; the server's account only needs to read it.
    void shareWithAccount(const QString& folder) {
        // The X bit adds search permission to folders and to files that are already executable, so
        // the account can walk into every level and read every file.
        QCOMPARE(QProcess::execute(QStringLiteral("chmod"),
                                   {QStringLiteral("-R"), QStringLiteral("a+rX"), folder}),
                 0);
    }

    std::optional<QString> shortHead(const QString& folder) {
        const std::optional<QString> hash =
            git(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        // Seven hex digits, the length that the probe's shortHash is compared against.
        return hash ? std::optional(hash->left(7)) : std::nullopt;
    }

private slots:
    void initTestCase() {
        // The whole class shares one server and one connected service.
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void looseRefsAndTheRemoteHead() {
        // Probing from src/lib makes the probe walk up two folders to reach the repository.
        const QString folder = server.freshFolder(QStringLiteral("loose"));
        const QString repo = committedRepository(folder);
        QVERIFY2(!repo.isEmpty(), qPrintable(failure));
        const std::optional<QString> hash = shortHead(repo);
        QVERIFY2(hash, qPrintable(failure));
        shareWithAccount(folder);

        const QString lib = repo + QStringLiteral("/src/lib");
        // With no remote yet there is no origin HEAD, so the default branch is absent.
        QCOMPARE(probeFolder(service, lib),
                 std::optional(GitRepoInfo{repo, QStringLiteral("main"), hash, std::nullopt}));

        // A remote whose HEAD names a branch with a slash in it.
        QVERIFY2(git(repo, {QStringLiteral("remote"), QStringLiteral("add"),
                            QStringLiteral("origin"), QStringLiteral("/nowhere.git")}),
                 qPrintable(failure));
        // A remote-tracking ref whose name holds a slash, written directly because /nowhere.git is
        // never fetched.
        QVERIFY2(
            git(repo, {QStringLiteral("update-ref"),
                       QStringLiteral("refs/remotes/origin/release/2.x"), QStringLiteral("HEAD")}),
            qPrintable(failure));
        // Origin's HEAD now points at release/2.x, and the expectation below keeps that name
        // whole, slash included.
        QVERIFY2(
            git(repo, {QStringLiteral("symbolic-ref"), QStringLiteral("refs/remotes/origin/HEAD"),
                       QStringLiteral("refs/remotes/origin/release/2.x")}),
            qPrintable(failure));
        // The branch name also holds a slash, so its loose ref lies in a subfolder of refs/heads.
        QVERIFY2(git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("topic/one")}),
                 qPrintable(failure));
        // The remote and branch refs are new files made by git, so they are opened to the account
        // again.
        shareWithAccount(folder);
        QCOMPARE(probeFolder(service, lib),
                 std::optional(GitRepoInfo{repo, QStringLiteral("topic/one"), hash,
                                           QStringLiteral("release/2.x")}));

        QVERIFY2(git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"),
                            QStringLiteral("--detach")}),
                 qPrintable(failure));
        // Detached, HEAD holds the hash itself: there is no branch, and no default branch even
        // though origin's HEAD is still there.
        QCOMPARE(probeFolder(service, lib),
                 std::optional(GitRepoInfo{repo, std::nullopt, hash, std::nullopt}));
    }

    void aCloneAfterPackRefs() {
        const QString folder = server.freshFolder(QStringLiteral("packed"));
        const QString repo = committedRepository(folder);
        QVERIFY2(!repo.isEmpty(), qPrintable(failure));
        // An annotated tag, so that packing writes a peeled line under the tag's entry.
        QVERIFY2(git(repo, {QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("v1"),
                            QStringLiteral("-m"), QStringLiteral("one")}),
                 qPrintable(failure));
        const QString clone = folder + QStringLiteral("/clone");
        // Cloning sets the clone's origin HEAD, which yields main as the default branch below.
        QVERIFY2(git(folder, {QStringLiteral("clone"), QStringLiteral("-q"), repo, clone}),
                 qPrintable(failure));
        // --all moves the loose refs, branches included, into packed-refs.
        QVERIFY2(git(clone, {QStringLiteral("pack-refs"), QStringLiteral("--all")}),
                 qPrintable(failure));
        const std::optional<QString> hash = shortHead(clone);
        QVERIFY2(hash, qPrintable(failure));
        shareWithAccount(folder);
        // Only packed-refs knows the branch now; its tag brings a peeled line along.
        QVERIFY(!QFileInfo::exists(clone + QStringLiteral("/.git/refs/heads/main")));
        QVERIFY(server.readFile(clone + QStringLiteral("/.git/packed-refs")).contains("\n^"));

        // The branch's hash can only come from packed-refs here, and the match shows that the
        // peeled line does not disturb the lookup.
        QCOMPARE(probeFolder(service, clone + QStringLiteral("/src")),
                 std::optional(
                     GitRepoInfo{clone, QStringLiteral("main"), hash, QStringLiteral("main")}));

        // A worktree: its HEAD is its own, the refs and the remote HEAD are the clone's.
        const QString worktree = folder + QStringLiteral("/wt");
        // The worktree starts a new branch, feature, at the clone's HEAD; its .git is a file
        // rather than a folder, as checked below.
        QVERIFY2(
            git(clone, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), QStringLiteral("feature"), worktree}),
            qPrintable(failure));
        server.writeFile(worktree + QStringLiteral("/b.txt"), "b\n");
        QVERIFY2(git(worktree, {QStringLiteral("add"), QStringLiteral("b.txt")}),
                 qPrintable(failure));
        // A commit in the worktree moves only feature, so its hash differs from the clone's main,
        // as the next lines check.
        QVERIFY2(git(worktree, {QStringLiteral("commit"), QStringLiteral("-q"),
                                QStringLiteral("-m"), QStringLiteral("second")}),
                 qPrintable(failure));
        const std::optional<QString> featureHash = shortHead(worktree);
        QVERIFY2(featureHash, qPrintable(failure));
        QVERIFY(featureHash != hash);
        shareWithAccount(folder);
        QVERIFY(QFileInfo(worktree + QStringLiteral("/.git")).isFile());

        // From the worktree's src/lib the root is the worktree and HEAD is its own, while main as
        // the default branch comes from the clone's origin HEAD.
        QCOMPARE(probeFolder(service, worktree + QStringLiteral("/src/lib")),
                 std::optional(GitRepoInfo{worktree, QStringLiteral("feature"), featureHash,
                                           QStringLiteral("main")}));
        // The clone is left unchanged by the worktree's commit.
        QCOMPARE(probeFolder(service, clone),
                 std::optional(
                     GitRepoInfo{clone, QStringLiteral("main"), hash, QStringLiteral("main")}));
    }

    void anUnbornBranch() {
        const QString folder = server.freshFolder(QStringLiteral("unborn"));
        // With a relative name, init makes `folder`/fresh; no commit follows.
        QVERIFY2(
            git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("fresh")}),
            qPrintable(failure));
        shareWithAccount(folder);
        const QString repo = folder + QStringLiteral("/fresh");
        // HEAD names main, but no loose or packed ref exists for it yet, so the branch is known
        // and the hash is absent.
        QCOMPARE(
            probeFolder(service, repo),
            std::optional(GitRepoInfo{repo, QStringLiteral("main"), std::nullopt, std::nullopt}));
    }

    void aSha256Repository() {
        const QString folder = server.freshFolder(QStringLiteral("sha256"));
        const QString repo = folder + QStringLiteral("/repo");
        // A repository with SHA-256 object names, whose full hashes have 64 hex digits, as checked
        // below.
        QVERIFY2(git(folder, {QStringLiteral("init"), QStringLiteral("-q"),
                              QStringLiteral("--object-format=sha256"), repo}),
                 qPrintable(failure));
        // --allow-empty commits with nothing staged, which is enough to give HEAD a hash.
        QVERIFY2(git(repo, {QStringLiteral("commit"), QStringLiteral("-q"),
                            QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                            QStringLiteral("first")}),
                 qPrintable(failure));
        const std::optional<QString> full =
            git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
        QVERIFY2(full, qPrintable(failure));
        QCOMPARE(full->size(), 64);
        shareWithAccount(folder);
        // The short hash is still seven digits, cut from the 64-digit form.
        QCOMPARE(
            probeFolder(service, repo),
            std::optional(GitRepoInfo{repo, QStringLiteral("main"), full->left(7), std::nullopt}));
    }
};

VORREL_TEST(GitRepositoryTest)
#include "GitRepositoryTest.moc"
