/*
 * Checks the SFTPBrowser file commands (new folder and file, rename, move, delete, permissions,
 * save) against the test server, whose folders are also visible on local disk. Each test starts
 * connected to a fresh, empty folder. Results are read back from three places: the disk, the
 * browser's shown entries and error sentence, and the server's SFTP request log. The helper
 * expectNothing proves a command was a no-op: it must send no request and never toggle the busy
 * flag.
 */
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

class FileCommandsTest : public QObject {
    Q_OBJECT

    TestServer server;
    std::unique_ptr<SFTPBrowser> browser;
    QString folder;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Prefers the entry the browser lists under that name. When none is listed it builds one from
    // the path, taking the folder flag from the local disk, so a test can name an entry the
    // browser has not listed.
    RemoteFile entry(const QString& name) const {
        for (const RemoteFile& file : browser->entries()) {
            if (file.name == name)
                return file;
        }
        return RemoteFile{at(name), name, QFileInfo(at(name)).isDir(), {}, {}, {}};
    }

    // Sorted so the checks do not depend on the browser's listing order.
    QStringList shownNames() const {
        QStringList names;
        for (const RemoteFile& file : browser->entries())
            names << file.name;
        names.sort();
        return names;
    }

    // Runs a command that must do nothing at all: no busy flag, no request.
    void expectNothing(QCoro::Task<void>&& command) {
        // Work still finishing in the background must not count as the command's.
        QVERIFY(server.waitForQuietSftpLog());
        const int since = server.sftpLog().size();
        QSignalSpy busy(browser.get(), &SFTPBrowser::isBusyChanged);
        // Awaiting runs the command to its end, so any busy change or request it makes is counted
        // below.
        await(std::move(command));
        QCOMPARE(busy.count(), 0);
        QCOMPARE(server.sftpLog().size(), since);
    }

private slots:
    void initTestCase() { VORREL_START_SERVER(server); }

    void init() {
        folder = server.freshFolder(QStringLiteral("commands"));
        browser = std::make_unique<SFTPBrowser>();
        server.fillLogin(*browser);
        // Every test begins connected and showing its own empty folder.
        await(browser->connect(folder));
        QCOMPARE(browser->currentPath(), folder);
    }

    void cleanup() { browser.reset(); }

    // Surrounding spaces and tabs are stripped from the name. A name of only whitespace does
    // nothing, and making a folder that exists is not an error.
    void newFolderTrimsTheName() {
        await(browser->newFolder(QStringLiteral("  docs\t")));
        QVERIFY(QFileInfo(at(QStringLiteral("docs"))).isDir());
        QCOMPARE(shownNames(), QStringList{QStringLiteral("docs")});
        QVERIFY(!browser->isBusy());

        expectNothing(browser->newFolder(QStringLiteral(" \t ")));

        // An existing folder counts as made: only the re-list happens.
        await(browser->newFolder(QStringLiteral("docs")));
        QCOMPARE(browser->errorMessage(), std::nullopt);
    }

    // In the root the new path is "/docs", not "//docs"; the test server refuses to write there,
    // which shows as the permission sentence while the browser stays in the root.
    void newEntriesInTheRootGoStraightBelowIt() {
        await(browser->navigate(QStringLiteral("/")));
        const int since = server.sftpLog().size();
        await(browser->newFolder(QStringLiteral("docs")));
        QVERIFY(server.sftpLog().mid(since).contains(QLatin1String("mkdir name \"/docs\"")));
        QCOMPARE(browser->errorMessage(),
                 std::optional(QStringLiteral("The server denied permission for that action.")));
        QCOMPARE(browser->currentPath(), QStringLiteral("/"));
    }

    // The name is trimmed on creation. A second newFile with the same name is refused with a
    // sentence, and the existing content is not truncated.
    void newFileRefusesAnExistingName() {
        await(browser->newFile(QStringLiteral(" notes.txt ")));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("notes.txt"))));
        server.writeFile(at(QStringLiteral("notes.txt")), "content");
        await(browser->newFile(QStringLiteral("notes.txt")));
        QCOMPARE(browser->errorMessage(),
                 std::optional(QStringLiteral("“notes.txt” already exists here.")));
        QCOMPARE(server.readFile(at(QStringLiteral("notes.txt"))), QByteArray("content"));
    }

    void renameWithinTheFolder() {
        server.writeFile(at(QStringLiteral("b.txt")), "b");
        await(browser->refresh());
        const RemoteFile b = entry(QStringLiteral("b.txt"));
        // After trimming, this is the entry's current name, so nothing is sent; a blank name
        // likewise does nothing.
        expectNothing(browser->renameEntry(b, QStringLiteral(" b.txt ")));
        expectNothing(browser->renameEntry(b, QStringLiteral("  ")));

        // Only the leading space is trimmed, giving c.txt, and the list is re-read to show the new
        // name.
        await(browser->renameEntry(b, QStringLiteral(" c.txt")));
        QCOMPARE(server.readFile(at(QStringLiteral("c.txt"))), QByteArray("b"));
        QCOMPARE(shownNames(), QStringList{QStringLiteral("c.txt")});

        // A slash in the name is passed on; the server decides what the path means.
        server.makeFolder(at(QStringLiteral("sub")));
        await(browser->renameEntry(entry(QStringLiteral("c.txt")), QStringLiteral("sub/d.txt")));
        QCOMPARE(server.readFile(at(QStringLiteral("sub/d.txt"))), QByteArray("b"));

        // An entry of the root is renamed within the root.
        const int since = server.sftpLog().size();
        // The entry is built by hand with the path "/x"; the log shows the new path "/y" rather
        // than "//y".
        await(browser->renameEntry(
            RemoteFile{QStringLiteral("/x"), QStringLiteral("x"), false, {}, {}, {}},
            QStringLiteral("y")));
        QVERIFY(
            server.sftpLog().mid(since).contains(QLatin1String("rename old \"/x\" new \"/y\"")));
    }

    // Moving a folder onto itself, into its own subfolder, or into the folder that already holds
    // it does nothing. "ab" starts with "a" but is not below it, so it is a valid target; the
    // check works on whole path parts, not text prefixes.
    void moveRefusesItselfAndBelow() {
        server.makeFolder(at(QStringLiteral("a/b")));
        server.makeFolder(at(QStringLiteral("ab")));
        await(browser->refresh());
        const RemoteFile a = entry(QStringLiteral("a"));
        expectNothing(browser->moveEntry(a, at(QStringLiteral("a"))));
        expectNothing(browser->moveEntry(a, at(QStringLiteral("a/b"))));
        expectNothing(browser->moveEntry(a, folder));

        await(browser->moveEntry(a, at(QStringLiteral("ab"))));
        QVERIFY(QFileInfo(at(QStringLiteral("ab/a/b"))).isDir());
        // The moved folder leaves the shown list while the view stays in the same folder.
        QCOMPARE(shownNames(), QStringList{QStringLiteral("ab")});
        QCOMPARE(browser->currentPath(), folder);
    }

    // Deletes three entries in order; "2-second" cannot be emptied because its inner folder is
    // read-only. So the first is gone, the second fails with its file intact, and the third is
    // never tried.
    void deleteStopsAtTheFirstFailure() {
        server.writeFile(at(QStringLiteral("1-first")), "1");
        server.makeFolder(at(QStringLiteral("2-second/inner")));
        server.writeFile(at(QStringLiteral("2-second/inner/file")), "2");
        server.writeFile(at(QStringLiteral("3-third")), "3");
        ::chmod(QFile::encodeName(at(QStringLiteral("2-second/inner"))).constData(), 0555);
        await(browser->refresh());
        const QVector<RemoteFile> shown = browser->entries();

        await(browser->perform(browser->deleteEntries({entry(QStringLiteral("1-first")),
                                                       entry(QStringLiteral("2-second")),
                                                       entry(QStringLiteral("3-third"))})));
        QVERIFY(!QFileInfo::exists(at(QStringLiteral("1-first"))));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("2-second/inner/file"))));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("3-third"))));
        QCOMPARE(browser->errorMessage(),
                 std::optional(QStringLiteral("The server denied permission for that action.")));
        // No re-list after a failure: the removed entry is still shown.
        QCOMPARE(browser->entries(), shown);
        QCOMPARE(browser->currentPath(), folder);
        ::chmod(QFile::encodeName(at(QStringLiteral("2-second/inner"))).constData(), 0755);
    }

    void permissionsAndSaving() {
        server.writeFile(at(QStringLiteral("f")), "old");
        // Through perform, errors land in the browser's error sentence like other commands.
        await(browser->perform(browser->changePermissions(at(QStringLiteral("f")), 0600)));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(at(QStringLiteral("f"))).constData(), &info), 0);
        // Only the permission bits are compared; st_mode also carries the file-type bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        // The re-listed entry keeps the full mode, with the regular-file type bits 0100000 added
        // to 0600.
        QCOMPARE(entry(QStringLiteral("f")).permissions, std::optional<quint32>(0100600));

        // Saving reports nothing to the window and shows no progress.
        QSignalSpy busy(browser.get(), &SFTPBrowser::isBusyChanged);
        await(browser->saveFile("new", at(QStringLiteral("f"))));
        QCOMPARE(server.readFile(at(QStringLiteral("f"))), QByteArray("new"));
        QCOMPARE(busy.count(), 0);
        // A failed save is reported only to the caller through its task, never as the window's
        // error sentence.
        QVERIFY(failureOf(browser->saveFile("x", at(QStringLiteral("missing/f")))));
        QCOMPARE(browser->errorMessage(), std::nullopt);
    }

    // A rename into a missing folder fails with the missing-entry sentence. The shown list and
    // folder are left as they were, and the busy flag ends cleared.
    void failedCommandsLeaveTheListAlone() {
        server.writeFile(at(QStringLiteral("kept")), "k");
        await(browser->refresh());
        const QVector<RemoteFile> shown = browser->entries();
        await(browser->renameEntry(entry(QStringLiteral("kept")),
                                   QStringLiteral("missing-folder/x")));
        QCOMPARE(
            browser->errorMessage(),
            std::optional(QStringLiteral("That file or folder no longer exists on the server.")));
        QCOMPARE(browser->entries(), shown);
        QCOMPARE(browser->currentPath(), folder);
        QVERIFY(!browser->isBusy());

        // The next command that succeeds clears the sentence.
        await(browser->newFolder(QStringLiteral("fine")));
        QCOMPARE(browser->errorMessage(), std::nullopt);
    }
};

VORREL_TEST(FileCommandsTest)
#include "FileCommandsTest.moc"
