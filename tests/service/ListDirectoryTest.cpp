/*
 * Runs directory listings through an SFTPService connected to a live TestServer and checks the
 * RemoteFile entries that come back. It covers how paths are joined, the kind, size, mode and time
 * of each entry, the order of entries, how failures turn into user-facing sentences, and whether a
 * long listing holds up other requests. The server and service are connected once in initTestCase
 * and shared by every test. So each test works in its own fresh folder, and a failed request must
 * leave the channel usable for the next call.
 */
#include "service/SFTPService.h"
#include "service/UserMessage.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

class ListDirectoryTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Shared by every test after initTestCase connects it, so no test may leave it in a broken
    // state.
    SFTPService service;

    // Waits for the listing and hands back its entries; tests that expect an error call
    // listDirectory with failureOf instead.
    QVector<RemoteFile> list(const QString& path) { return await(service.listDirectory(path)); }

    // Keeps the listing's order, so comparing the result checks sorting as well as content.
    static QStringList names(const QVector<RemoteFile>& entries) {
        QStringList names;
        for (const RemoteFile& entry : entries)
            names << entry.name;
        return names;
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        // Connecting once here means every test below shares this session, so a connect failure
        // stops the whole case with a readable reason.
        const auto error = failureOf(server.connectService(service));
        QVERIFY2(!error, qPrintable(userMessage(error, QStringLiteral("connect failed"))));
    }

    void rootGivesSingleSlashPaths() {
        // Listing the root checks two things: joining "/" and a name gives "/etc" rather than
        // "//etc", and any "." and ".." records are dropped.
        const QVector<RemoteFile> entries = list(QStringLiteral("/"));
        const auto etc = std::find_if(entries.begin(), entries.end(), [](const RemoteFile& f) {
            return f.name == QLatin1String("etc");
        });
        QVERIFY(etc != entries.end());
        QCOMPARE(etc->path, QStringLiteral("/etc"));
        QVERIFY(etc->isDirectory);
        QVERIFY(!names(entries).contains(QStringLiteral(".")));
        QVERIFY(!names(entries).contains(QStringLiteral("..")));
    }

    void folderPathIsNotNormalised() {
        const QString folder = server.freshFolder(QStringLiteral("home"));
        server.makeFolder(folder + QStringLiteral("/alice"));
        // The path is the requested folder text, then "/", then the name, with no cleanup, so a
        // folder given with a trailing slash yields a double slash; only the root avoids it.
        QCOMPARE(list(folder).value(0).path, folder + QStringLiteral("/alice"));
        QCOMPARE(list(folder + QLatin1Char('/')).value(0).path, folder + QStringLiteral("//alice"));
    }

    void entriesCarryKindSizeModeAndTime() {
        const QString folder = server.freshFolder(QStringLiteral("kinds"));
        server.makeFolder(folder + QStringLiteral("/sub"));
        server.writeFile(folder + QStringLiteral("/file.txt"), QByteArray(1234, 'x'));
        server.writeFile(folder + QStringLiteral("/.hidden"), {});
        server.makeSymlink(folder + QStringLiteral("/sub"),
                           folder + QStringLiteral("/link-to-folder"));
        ::chmod(QFile::encodeName(folder + QStringLiteral("/file.txt")).constData(), 0640);

        const QVector<RemoteFile> entries = list(folder);
        // The folder comes first, then the files by name ignoring case, where "." sorts before "f"
        // and "f" before "l". The symlink sorts among the files because it is not a folder.
        QCOMPARE(names(entries),
                 (QStringList{QStringLiteral("sub"), QStringLiteral(".hidden"),
                              QStringLiteral("file.txt"), QStringLiteral("link-to-folder")}));
        const RemoteFile& sub = entries[0];
        QVERIFY(sub.isDirectory);
        // The top four bits of the mode hold the file type: 0x4000 marks a directory and 0xA000
        // below marks a symbolic link.
        QCOMPARE(*sub.permissions & 0xF000u, 0x4000u);
        const RemoteFile& file = entries[2];
        QVERIFY(!file.isDirectory);
        QCOMPARE(file.size, std::optional<quint64>(1234));
        // 0100640 is the regular-file type plus the 0640 set by chmod above, so the full mode,
        // type bits included, is passed through.
        QCOMPARE(file.permissions, std::optional<quint32>(0100640));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder + QStringLiteral("/file.txt")).constData(), &info),
                 0);
        // The time must match the file's mtime on disk in whole seconds, read in UTC.
        QCOMPARE(file.modifiedAt,
                 std::optional(QDateTime::fromSecsSinceEpoch(info.st_mtime, Qt::UTC)));
        // A link to a folder is listed as what it is, not what it points to.
        const RemoteFile& link = entries[3];
        QVERIFY(!link.isDirectory);
        QCOMPARE(*link.permissions & 0xF000u, 0xA000u);

        // Unchanged folder, equal values; a new modification time changes the value, not the id.
        QCOMPARE(list(folder), entries);
        const QString path = folder + QStringLiteral("/file.txt");
        // Changing the time through the local file system changes what the server reports on the
        // next listing.
        QFile touched(path);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                    QFileDevice::FileModificationTime));
        touched.close();
        // Index 2 is still file.txt because no name changed, so the order is the same.
        const RemoteFile relisted = list(folder)[2];
        QVERIFY(relisted != file);
        QCOMPARE(relisted.id(), file.id());
    }

    void foldersFirstThenNamesIgnoringCase() {
        const QString folder = server.freshFolder(QStringLiteral("order"));
        server.writeFile(folder + QStringLiteral("/b"), {});
        server.writeFile(folder + QStringLiteral("/A"), {});
        server.writeFile(folder + QStringLiteral("/a"), {});
        server.makeFolder(folder + QStringLiteral("/z"));
        const QStringList order = names(list(folder));
        QCOMPARE(order.size(), 4);
        // The only folder leads even though "z" would sort last by name.
        QCOMPARE(order[0], QStringLiteral("z"));
        // A and a compare equal and keep the server's order between them.
        QCOMPARE(QSet<QString>({order[1], order[2]}),
                 QSet<QString>({QStringLiteral("A"), QStringLiteral("a")}));
        QCOMPARE(order[3], QStringLiteral("b"));
    }

    void failuresBecomeSentences_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("missing") << QStringLiteral("missing")
                                 << QStringLiteral(
                                        "That file or folder no longer exists on the server.");
        QTest::newRow("no permission")
            << QStringLiteral("locked")
            << QStringLiteral("The server denied permission for that action.");
    }
    void failuresBecomeSentences() {
        QFETCH(QString, setup);
        QFETCH(QString, sentence);
        const QString folder = server.freshFolder(setup);
        QString target = folder + QStringLiteral("/gone");
        // The "missing" row asks for a path that was never created. The "locked" row creates a
        // folder and clears all its permission bits so that reading it is refused.
        if (setup == QLatin1String("locked")) {
            target = folder + QStringLiteral("/locked");
            server.makeFolder(target);
            ::chmod(QFile::encodeName(target).constData(), 0);
        }
        // The error is turned into the sentence shown for a failed folder load, and each row names
        // the exact sentence expected.
        QCOMPARE(userMessage(failureOf(service.listDirectory(target)), folderLoadFallback(target)),
                 sentence);
        // The channel is still good afterwards.
        QCOMPARE(list(folder).size(), setup == QLatin1String("locked") ? 1 : 0);
    }

    void operationsStartedTogetherInterleave() {
        const QString folder = server.freshFolder(QStringLiteral("large"));
        // Ten thousand entries make the listing long enough for a request started after it to
        // finish first.
        const int count = 10000;
        for (int i = 0; i < count; ++i)
            server.writeFile(folder + QStringLiteral("/file-%1").arg(i), {});
        server.writeFile(folder + QStringLiteral("/probe"), "12345");

        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // A zero-interval timer fires whenever the event loop is free, so ticks counts how often
        // control came back to the loop while the two requests ran.
        ticker.start(0);

        // Both requests start before either is waited on; start returns a handle whose done, error
        // and value fields fill in as the result arrives.
        const auto listing = start(service.listDirectory(folder));
        const auto stat = start(service.itemAttributes(folder + QStringLiteral("/probe")));
        QTRY_VERIFY_WITH_TIMEOUT(stat->done, 60000);
        // The stat did not wait behind the whole listing, and the event loop kept turning.
        QVERIFY(!listing->done);
        QVERIFY(!stat->error);
        // The probe holds five bytes, so a size of 5 shows that the reply belongs to the probe.
        QCOMPARE(stat->value->size, std::optional<quint64>(5));
        QTRY_VERIFY_WITH_TIMEOUT(listing->done, 60000);
        QVERIFY(!listing->error);
        // count files plus the probe gives 10001 entries.
        QCOMPARE(listing->value->size(), count + 1);
        // More than a handful of ticks shows the listing did not block the loop while it ran.
        QVERIFY(ticks > 10);
    }
};

VORREL_TEST(ListDirectoryTest)
#include "ListDirectoryTest.moc"
