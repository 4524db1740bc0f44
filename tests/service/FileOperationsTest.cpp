/*
 * Checks SFTPService's file operations against a TestServer whose files live on this machine.
 * Results are verified directly with QFileInfo, stat and the server's readFile, and the traffic
 * through the server's SFTP request log. One service is connected in initTestCase and shared by
 * every test. Each test works in its own freshFolder and keeps local files in a temporary
 * directory. The requests helper parses the log from a saved offset to recover the exact reads and
 * writes an operation sent. pattern supplies position-dependent bytes, so a misplaced or missing
 * chunk changes the compared data.
 */
#include "service/CancellationError.h"
#include "service/SFTPService.h"
#include "service/SFTPServiceError.h"
#include "service/UserMessage.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// One read or write request as logged by the server. The defaulted comparison lets QCOMPARE
// compare whole vectors of them.
struct Request {
    quint64 offset;
    quint64 length;
    bool operator==(const Request& other) const = default;
};

// Deterministic test bytes: byte i is (i × 131 + i / 251) mod 256. For example, i = 1 gives 131, i
// = 2 gives 262 mod 256 = 6, and i = 251 gives 32881 + 1 = 32882 mod 256 = 114. The i × 131 term
// alone repeats every 256 bytes; the i / 251 term breaks that, so data shifted by 256 bytes no
// longer matches.
QByteArray pattern(qint64 size) {
    // The size is narrowed to int; the largest size used here, 64 MiB, fits.
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((qint64(i) * 131 + i / 251) & 0xFF);
    return bytes;
}

using Reports = QVector<QPair<qint64, qint64>>;

} // namespace

// Registers QVector<Request> so it can be a data-driven column.
Q_DECLARE_METATYPE(QVector<Request>)

class FileOperationsTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Connected once in initTestCase and shared by every test in the class.
    SFTPService service;
    // Local side of downloads and uploads; QTemporaryDir removes it with its contents when the
    // test object is destroyed.
    QTemporaryDir local;

    // The reads or writes the server logged for `path` since `since`.
    QVector<Request> requests(const QString& kind, const QString& path, int since) const {
        // Matches lines such as: request N: kind "path" (handle H) off O len L, capturing the
        // offset and length. The path is escaped because it may contain regex characters.
        const QRegularExpression line(
            QStringLiteral("request \\d+: %1 \"%2\" \\(handle \\d+\\) off (\\d+) len (\\d+)")
                .arg(kind, QRegularExpression::escape(path)));
        QVector<Request> found;
        // since is the log's length taken before the operation, so only requests made after that
        // point are counted.
        auto it = line.globalMatch(server.sftpLog().mid(since));
        while (it.hasNext()) {
            const auto match = it.next();
            found.push_back({match.captured(1).toULongLong(), match.captured(2).toULongLong()});
        }
        return found;
    }

    static QString sentence(const std::exception_ptr& error) {
        // The marker fallback shows when userMessage has no sentence of its own for an error.
        return userMessage(error, QStringLiteral("<fallback>"));
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void readFileHonoursTheLimitBeforeReading() {
        const QString folder = server.freshFolder(QStringLiteral("limit"));
        const QString exact = folder + QStringLiteral("/exact");
        const QString over = folder + QStringLiteral("/over");
        // 5242880 is 5 × 1024 × 1024, the limit passed below. One file sits exactly at the limit
        // and one is a byte over.
        server.writeFile(exact, pattern(5242880));
        server.writeFile(over, pattern(5242881));

        // A file exactly at the limit is read in full.
        QCOMPARE(await(service.readFile(exact, 5242880)), pattern(5242880));

        const int since = server.sftpLog().size();
        const auto error = failureOf(service.readFile(over, 5242880));
        try {
            std::rethrow_exception(error);
        } catch (const SFTPServiceError& e) {
            QCOMPARE(e.code(), SFTPServiceError::Code::fileTooLarge);
            QCOMPARE(e.size(), quint64(5242881));
            QCOMPARE(e.limit(), quint64(5242880));
        }
        // Both sizes show as 5.2 MB because 5242881 and 5242880 bytes are each about 5.24 million
        // bytes, rounded to one decimal.
        QCOMPARE(sentence(error),
                 QStringLiteral(
                     "This file is 5.2 MB — larger than the 5.2 MB limit for in-app editing."));
        // Neither a read nor an open was logged for the oversized file, so its size is checked
        // from its attributes before it is opened.
        QVERIFY(requests(QStringLiteral("read"), over, since).isEmpty());
        QVERIFY(!server.sftpLog().mid(since).contains(QStringLiteral("open \"%1\"").arg(over)));
    }

    // A device or a pipe is never opened: a device may never end, and opening a pipe blocks the
    // server's one process, and with it the whole channel.
    void onlyRegularFilesAreRead() {
        const QString folder = server.freshFolder(QStringLiteral("special"));
        server.makeFifo(folder + QStringLiteral("/pipe"));
        server.makeDevice(folder + QStringLiteral("/zero"), 1, 5);
        server.makeSymlink(QStringLiteral("/dev/zero"), folder + QStringLiteral("/link"));
        // A FIFO, a device node and a symlink to a device are each refused; the link is judged by
        // what it points to.
        for (const QString& name :
             {QStringLiteral("pipe"), QStringLiteral("zero"), QStringLiteral("link")}) {
            const QString path = folder + QLatin1Char('/') + name;
            const QString expected = QStringLiteral("“") + name +
                                     QStringLiteral("” isn’t a regular file (it’s a device, pipe "
                                                    "or socket), so it can’t be read.");
            const QString target = local.filePath(QStringLiteral("special-") + name);
            const int since = server.sftpLog().size();
            // readFile and downloadFile give the same sentence, no open is logged, and no local
            // file is created.
            QCOMPARE(sentence(failureOf(service.readFile(path, 100000))), expected);
            QCOMPARE(sentence(failureOf(service.downloadFile(path, target))), expected);
            QVERIFY(!server.sftpLog().mid(since).contains(QStringLiteral("open \"%1\"").arg(path)));
            QVERIFY(!QFileInfo::exists(target));
        }
        // The channel is still in order.
        QCOMPARE(await(service.itemAttributes(folder)).permissions.value_or(0) & 0170000, 040000u);

        // A regular file whose size says nothing (as under /proc) is bounded by the limit.
        server.makeSymlink(QStringLiteral("/proc/self/status"), folder + QStringLiteral("/status"));
        // Set only by a fileTooLarge failure carrying the limit of 100 passed here; a success or
        // any other failure leaves it false. The limit is therefore enforced on the bytes actually
        // read, not only on the size the server reports.
        bool tooLarge = false;
        try {
            await(service.readFile(folder + QStringLiteral("/status"), 100));
        } catch (const SFTPServiceError& error) {
            tooLarge = error.code() == SFTPServiceError::Code::fileTooLarge && error.limit() == 100;
        }
        QVERIFY(tooLarge);
    }

    void createFileNeverTouchesAnExistingEntry() {
        const QString folder = server.freshFolder(QStringLiteral("create"));
        const QString existing = folder + QStringLiteral("/notes.txt");
        server.writeFile(existing, "keep me");
        // createFile on an existing name fails, and the old contents survive.
        QCOMPARE(sentence(failureOf(service.createFile(existing))),
                 QStringLiteral("“notes.txt” already exists here."));
        QCOMPARE(server.readFile(existing), QByteArray("keep me"));

        const QString fresh = folder + QStringLiteral("/new.txt");
        // A new name gives an empty file.
        await(service.createFile(fresh));
        QVERIFY(QFileInfo::exists(fresh));
        QCOMPARE(QFileInfo(fresh).size(), 0);
    }

    void makeDirectoryAcceptsWhatIsThere() {
        const QString folder = server.freshFolder(QStringLiteral("mkdir"));
        await(service.makeDirectory(folder + QStringLiteral("/new")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/new")).isDir());
        // Creating a folder that already exists succeeds. So does a name held by a file, whose
        // contents stay untouched; a missing parent is still an error.
        await(service.makeDirectory(folder + QStringLiteral("/new")));
        server.writeFile(folder + QStringLiteral("/file"), "x");
        await(service.makeDirectory(folder + QStringLiteral("/file")));
        QCOMPARE(server.readFile(folder + QStringLiteral("/file")), QByteArray("x"));
        QCOMPARE(
            sentence(failureOf(service.makeDirectory(folder + QStringLiteral("/missing/child")))),
            QStringLiteral("That file or folder no longer exists on the server."));
    }

    void renameNeverReplacesAnExistingEntry() {
        const QString folder = server.freshFolder(QStringLiteral("no-replace"));
        server.writeFile(folder + QStringLiteral("/a"), "a");
        server.writeFile(folder + QStringLiteral("/b"), "b");
        server.makeFolder(folder + QStringLiteral("/dir"));
        server.makeSymlink(QStringLiteral("/nowhere"), folder + QStringLiteral("/dangling"));
        for (const QString& target :
             {QStringLiteral("b"), QStringLiteral("dir"), QStringLiteral("dangling")}) {
            // For each existing target — a file, a folder and a dangling link — the rename fails
            // with "already exists" and no rename request reaches the server. Existence is
            // therefore checked first, and the link counts even though what it points to is
            // missing.
            const int since = server.sftpLog().size();
            QCOMPARE(sentence(failureOf(service.renameItem(folder + QStringLiteral("/a"),
                                                           folder + QLatin1Char('/') + target))),
                     QStringLiteral("“") + target + QStringLiteral("” already exists here."));
            QVERIFY(!server.sftpLog().mid(since).contains(QStringLiteral("rename")));
        }
        QCOMPARE(server.readFile(folder + QStringLiteral("/a")), QByteArray("a"));
        QCOMPARE(server.readFile(folder + QStringLiteral("/b")), QByteArray("b"));
        QVERIFY(QFileInfo(folder + QStringLiteral("/dangling")).isSymLink());
    }

    void renameAndPermissions() {
        const QString folder = server.freshFolder(QStringLiteral("rename"));
        server.writeFile(folder + QStringLiteral("/a"), "a");
        await(service.renameItem(folder + QStringLiteral("/a"), folder + QStringLiteral("/b")));
        QCOMPARE(server.readFile(folder + QStringLiteral("/b")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/a")));

        // Setting 0640 changes only the permission bits. itemAttributes reports the full mode,
        // where 0100000 is the regular-file type, hence 0100640.
        await(service.setPermissions(folder + QStringLiteral("/b"), 0640));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/b")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        const SFTPAttributes attributes =
            await(service.itemAttributes(folder + QStringLiteral("/b")));
        QCOMPARE(attributes.permissions, std::optional<quint32>(0100640));
        QCOMPARE(attributes.size, std::optional<quint64>(1));
    }

    void removeItemTakesTheTreeButNotWhatALinkPointsTo() {
        const QString folder = server.freshFolder(QStringLiteral("remove"));
        const QString outside = folder + QStringLiteral("/outside");
        server.makeFolder(outside);
        server.writeFile(outside + QStringLiteral("/precious"), "still here");
        const QString tree = folder + QStringLiteral("/tree");
        server.makeFolder(tree + QStringLiteral("/sub/deeper"));
        server.makeFolder(tree + QStringLiteral("/sub"));
        server.writeFile(tree + QStringLiteral("/a.txt"), "a");
        server.writeFile(tree + QStringLiteral("/.hidden"), "h");
        server.writeFile(tree + QStringLiteral("/sub/deeper/c"), "c");
        // The tree holds a hidden file, a nested folder and a link to a folder outside it. After
        // the recursive removal the file behind the link must survive, so the link is removed
        // rather than followed.
        server.makeSymlink(outside, tree + QStringLiteral("/link"));

        await(service.removeItem(tree, true));
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(server.readFile(outside + QStringLiteral("/precious")), QByteArray("still here"));
    }

    void removeItemStopsAtTheFirstFailure() {
        const QString folder = server.freshFolder(QStringLiteral("stuck"));
        const QString tree = folder + QStringLiteral("/tree");
        server.makeFolder(tree);
        server.makeFolder(tree + QStringLiteral("/a-locked"));
        server.writeFile(tree + QStringLiteral("/a-locked/inside"), "x");
        server.writeFile(tree + QStringLiteral("/b.txt"), "b");
        ::chmod(QFile::encodeName(tree + QStringLiteral("/a-locked")).constData(), 0555);

        // The locked folder's entries cannot be deleted, so the recursive removal fails with the
        // permission sentence.
        QCOMPARE(sentence(failureOf(service.removeItem(tree, true))),
                 QStringLiteral("The server denied permission for that action."));
        // Listing order put the folder first; nothing after the failure was touched.
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/a-locked/inside")));
        // b.txt surviving shows that the removal ended at the failure instead of carrying on to
        // other entries.
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/b.txt")));
        ::chmod(QFile::encodeName(tree + QStringLiteral("/a-locked")).constData(), 0755);
    }

    void downloadChunksAndReports_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QVector<Request>>("reads");
        QTest::addColumn<Reports>("reports");
        // Reads are at most 32768 bytes and capped at what remains, except that an empty file
        // still gets one full-length read. Reports are one (done, total) pair before each chunk
        // plus a final (size, size); an empty file reports only (0, 0).
        QTest::newRow("empty") << qint64(0) << QVector<Request>{{0, 32768}} << Reports{{0, 0}};
        QTest::newRow("small first read")
            << qint64(100) << QVector<Request>{{0, 100}} << Reports{{0, 100}, {100, 100}};
        // 70000 = 32768 + 32768 + 4464, so reads start at 0, 32768 and 65536.
        QTest::newRow("70,000 bytes")
            << qint64(70000) << QVector<Request>{{0, 32768}, {32768, 32768}, {65536, 4464}}
            << Reports{{0, 70000}, {32768, 70000}, {65536, 70000}, {70000, 70000}};
    }
    void downloadChunksAndReports() {
        QFETCH(qint64, size);
        QFETCH(QVector<Request>, reads);
        QFETCH(Reports, reports);
        const QString folder = server.freshFolder(QStringLiteral("download"));
        const QString remote = folder + QStringLiteral("/file");
        server.writeFile(remote, pattern(size));
        const QString target = local.filePath(QStringLiteral("download-%1").arg(size));

        Reports seen;
        const int since = server.sftpLog().size();
        await(service.downloadFile(remote, target, [&](qint64 done, qint64 total) {
            seen.append({done, total});
        }));
        // Lets progress reports still queued in the event loop arrive before seen is compared.
        QCoreApplication::processEvents();
        QCOMPARE(requests(QStringLiteral("read"), remote, since), reads);
        QCOMPARE(seen, reports);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pattern(size));
        // The downloaded file must carry no execute bits.
        QCOMPARE(file.permissions() &
                     (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    void uploadChunksAndReports() {
        const QString folder = server.freshFolder(QStringLiteral("upload"));
        const QString remote = folder + QStringLiteral("/file");
        const QString source = local.filePath(QStringLiteral("upload-source"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pattern(70000));
        file.close();

        Reports seen;
        const int since = server.sftpLog().size();
        await(service.uploadFile(source, remote, [&](qint64 done, qint64 total) {
            seen.append({done, total});
        }));
        QCoreApplication::processEvents();
        // Uploads go in 32000-byte writes: 70000 = 32000 + 32000 + 6000, starting at 0, 32000 and
        // 64000.
        QCOMPARE(requests(QStringLiteral("write"), remote, since),
                 (QVector<Request>{{0, 32000}, {32000, 32000}, {64000, 6000}}));
        QCOMPARE(seen, (Reports{{0, 70000}, {32000, 70000}, {64000, 70000}, {70000, 70000}}));
        QCOMPARE(server.readFile(remote), pattern(70000));
    }

    void cancellingStopsAfterTheChunkInFlight() {
        const QString folder = server.freshFolder(QStringLiteral("cancel"));
        const QString remote = folder + QStringLiteral("/big");
        // Large enough that the cancellation lands long before the end.
        const qint64 size = 64 * 1024 * 1024;
        server.writeFile(remote, pattern(size));
        const QString target = local.filePath(QStringLiteral("cancelled"));

        // The callback cancels at the first report whose done is above zero, which comes after the
        // first chunk.
        CancellationToken cancellation;
        const int since = server.sftpLog().size();
        const auto error = failureOf(service.downloadFile(
            remote, target,
            [&](qint64 done, qint64) {
                if (done > 0)
                    cancellation.cancel();
            },
            cancellation));
        QVERIFY(error);
        bool cancelled = false;
        try {
            std::rethrow_exception(error);
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (...) {
        }
        QVERIFY(cancelled);
        // The partial file holds exactly what the reads brought.
        const qint64 kept = QFileInfo(target).size();
        const QVector<Request> reads = requests(QStringLiteral("read"), remote, since);
        QVERIFY(kept > 0 && kept < size);
        // Every read of the 64 MiB file returns a full 32768 bytes, so the partial file must be
        // exactly reads × 32768 bytes long and match the start of the data.
        QCOMPARE(kept, qint64(reads.size()) * 32768);
        QFile partial(target);
        QVERIFY(partial.open(QIODevice::ReadOnly));
        QCOMPARE(partial.readAll(), pattern(size).left(int(kept)));

        // The same for an upload: the remote file keeps what was written.
        const QString source = local.filePath(QStringLiteral("cancel-source"));
        QFile whole(source);
        QVERIFY(whole.open(QIODevice::WriteOnly));
        whole.write(pattern(size));
        whole.close();
        CancellationToken uploadCancellation;
        const QString uploaded = folder + QStringLiteral("/uploaded");
        const auto uploadError = failureOf(service.uploadFile(
            source, uploaded,
            [&](qint64 done, qint64) {
                if (done > 0)
                    uploadCancellation.cancel();
            },
            uploadCancellation));
        // A cancellation has no user sentence, so only the marker fallback comes back.
        QCOMPARE(sentence(uploadError), QStringLiteral("<fallback>"));
        const QByteArray remoteBytes = server.readFile(uploaded);
        QVERIFY(remoteBytes.size() > 0 && remoteBytes.size() < size);
        // The remote file stops on a 32000-byte write boundary and holds the start of the data.
        QCOMPARE(remoteBytes.size() % 32000, 0);
        QCOMPARE(remoteBytes, pattern(size).left(remoteBytes.size()));
    }

    void localFailuresHaveTheirOwnSentence() {
        const QString folder = server.freshFolder(QStringLiteral("local"));
        server.writeFile(folder + QStringLiteral("/file"), "x");
        const QString nowhere = local.filePath(QStringLiteral("no-such-folder/file"));
        // Local failures name the local file and give the system's error text. Creating the
        // download target and reading the upload source each have their own sentence.
        QCOMPARE(
            sentence(failureOf(service.downloadFile(folder + QStringLiteral("/file"), nowhere))),
            QStringLiteral("The file “file” couldn’t be created: No such file or directory."));
        QCOMPARE(sentence(failureOf(service.uploadFile(nowhere, folder + QStringLiteral("/up")))),
                 QStringLiteral("The file “file” couldn’t be read: No such file or directory."));
        // The failed upload created nothing on the server.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/up")));
        // A FIFO would block the read forever; only regular files go up.
        const QString fifo = local.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A local FIFO is refused as a source before anything is read from it.
        QCOMPARE(sentence(failureOf(service.uploadFile(fifo, folder + QStringLiteral("/up")))),
                 QStringLiteral("The file “fifo” couldn’t be read: it isn’t a regular file."));
    }

    // A copy that cannot start leaves what is on the receiving side as it was.
    void failedCopiesTouchNothing() {
        const QString folder = server.freshFolder(QStringLiteral("untouched"));
        const QString unreadable = folder + QStringLiteral("/unreadable");
        server.writeFile(unreadable, "secret");
        ::chmod(QFile::encodeName(unreadable).constData(), 0);
        const QString mine = local.filePath(QStringLiteral("mine"));
        // A missing remote file and one with mode 0 must both fail while leaving the existing
        // local file's contents as they were.
        for (const QString& remote : QStringList{folder + QStringLiteral("/missing"), unreadable}) {
            // The local file is rewritten on every pass, so each iteration starts from the same
            // contents.
            QFile file(mine);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("my own work");
            file.close();
            QVERIFY(failureOf(service.downloadFile(remote, mine)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("my own work"));
        }

        const QString theirs = folder + QStringLiteral("/theirs");
        server.writeFile(theirs, "their work");
        const QString fifo = local.filePath(QStringLiteral("upload-fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A missing file, a FIFO and a directory as upload sources all fail, and the remote file
        // keeps its contents.
        for (const QString& source :
             QStringList{local.filePath(QStringLiteral("no-such-file")), fifo, local.path()}) {
            QVERIFY(failureOf(service.uploadFile(source, theirs)));
            QCOMPARE(server.readFile(theirs), QByteArray("their work"));
        }
    }

    void downloadReplacesALinkInsteadOfWritingThroughIt() {
        const QString folder = server.freshFolder(QStringLiteral("replace"));
        server.writeFile(folder + QStringLiteral("/file"), "new");
        const QString victim = local.filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("untouched");
        v.close();
        const QString link = local.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(victim, link));

        // The download targets the link's path. It replaces the link with a regular file holding
        // the new data, while the file the link pointed to keeps its contents.
        await(service.downloadFile(folder + QStringLiteral("/file"), link));
        QVERIFY(!QFileInfo(link).isSymLink());
        QFile result(link);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("new"));
        QFile original(victim);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), QByteArray("untouched"));
    }

    void roundTripsAreByteIdentical_data() {
        QTest::addColumn<qint64>("size");
        // Sizes include empty and one-byte files and straddle the 32768-byte read chunk (32767,
        // 32768, 32769). The largest is 3 × 1024 × 1024 + 17 = 3145745 bytes, which is many chunks
        // plus a remainder.
        for (qint64 size : {0, 1, 32767, 32768, 32769, 70000, 3 * 1024 * 1024 + 17})
            QTest::addRow("%lld bytes", size) << size;
    }
    void roundTripsAreByteIdentical() {
        QFETCH(qint64, size);
        const QString folder = server.freshFolder(QStringLiteral("roundtrip"));
        const QByteArray bytes = pattern(size);

        // Editor path: whole-file write and read.
        await(service.writeFile(bytes, folder + QStringLiteral("/written")));
        QCOMPARE(server.readFile(folder + QStringLiteral("/written")), bytes);
        // The read limit equals the file size, which the limit test shows is allowed.
        QCOMPARE(await(service.readFile(folder + QStringLiteral("/written"), quint64(size))),
                 bytes);

        // Transfer path: upload, then download again.
        const QString source = local.filePath(QStringLiteral("source-%1").arg(size));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        await(service.uploadFile(source, folder + QStringLiteral("/uploaded")));
        QCOMPARE(server.readFile(folder + QStringLiteral("/uploaded")), bytes);
        const QString back = local.filePath(QStringLiteral("back-%1").arg(size));
        await(service.downloadFile(folder + QStringLiteral("/uploaded"), back));
        QFile result(back);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), bytes);
    }

    void writeFileSendsWritesOfTheAnnouncedLength() {
        // OpenSSH announces writes of up to 261,120 bytes.
        const QString path =
            server.freshFolder(QStringLiteral("long-writes")) + QStringLiteral("/file");
        const int since = server.sftpLog().size();
        await(service.writeFile(pattern(600000), path));
        // 600000 = 261120 + 261120 + 77760, so writes start at 0, 261120 and 522240.
        QCOMPARE(requests(QStringLiteral("write"), path, since),
                 (QVector<Request>{{0, 261120}, {261120, 261120}, {522240, 77760}}));
        QCOMPARE(server.readFile(path), pattern(600000));
    }

    void writeFileReplacesContentsAndKeepsTheMode() {
        const QString folder = server.freshFolder(QStringLiteral("write"));
        const QString path = folder + QStringLiteral("/script.sh");
        server.writeFile(path, QByteArray(1000, 'o'));
        ::chmod(QFile::encodeName(path).constData(), 0750);
        // Replacing 1000 bytes with five must leave exactly five, so the old tail is cut off,
        // while the 0750 mode survives the write.
        await(service.writeFile("short", path));
        QCOMPARE(server.readFile(path), QByteArray("short"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0750));
    }

    void everyOperationNeedsAChannel() {
        // A service that never connected; every operation, including both removeItem variants,
        // must refuse with the same sentence.
        SFTPService closed;
        const QString target = local.filePath(QStringLiteral("never-created"));
        const QString source = local.filePath(QStringLiteral("upload-source"));
        const std::exception_ptr failures[] = {
            failureOf(closed.listDirectory(QStringLiteral("/"))),
            failureOf(closed.itemAttributes(QStringLiteral("/"))),
            failureOf(closed.readFile(QStringLiteral("/etc/hostname"), 100)),
            failureOf(closed.writeFile("x", QStringLiteral("/tmp/x"))),
            failureOf(closed.createFile(QStringLiteral("/tmp/x"))),
            failureOf(closed.makeDirectory(QStringLiteral("/tmp/x"))),
            failureOf(closed.renameItem(QStringLiteral("/a"), QStringLiteral("/b"))),
            failureOf(closed.removeItem(QStringLiteral("/a"), false)),
            failureOf(closed.removeItem(QStringLiteral("/a"), true)),
            failureOf(closed.setPermissions(QStringLiteral("/a"), 0644)),
            failureOf(closed.downloadFile(QStringLiteral("/etc/hostname"), target)),
            failureOf(closed.uploadFile(source, QStringLiteral("/tmp/x"))),
        };
        for (const auto& failure : failures)
            QCOMPARE(sentence(failure), QStringLiteral("Not connected to a server."));
        // The refused download created no local file.
        QVERIFY(!QFileInfo::exists(target));
    }
};

VORREL_TEST(FileOperationsTest)
#include "FileOperationsTest.moc"
