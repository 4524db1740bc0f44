/*
 * Both servers and their services are started and connected once in initTestCase. One test checks
 * the modes the service gives new entries and that existing files keep theirs. The other reads the
 * server's own request log to check how a large write is split.
 */
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the permission, set-id and sticky bits of a local path without the file-type bits, so a
// result compares directly against a plain mode like 0644. A path that cannot be stat'ed gives 0,
// which no expected mode equals.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

} // namespace

// What OpenSSH's sftp-server hides: a server that applies the requested modes exactly
// (gesftpserver), and one that announces smaller writes than OpenSSH's.
class OtherServersTest : public QObject {
    Q_OBJECT

    TestServer exactModes;
    TestServer smallWrites;
    SFTPService exactModesService;
    SFTPService smallWritesService;
    QTemporaryDir local;

    // The limit the smallWrites server announces; writesStayWithinTheAnnouncedLength expects every
    // write request to carry exactly this many bytes.
    static constexpr quint64 announcedWriteLength = 40000;

private slots:
    void initTestCase() {
        TestServer::Options gesftpserver;
        gesftpserver.sftpServer = TestServer::Options::SftpServer::gesftpserver;
        VORREL_START_SERVER(exactModes, gesftpserver);
        TestServer::Options limits;
        limits.announcedWriteLength = announcedWriteLength;
        VORREL_START_SERVER(smallWrites, limits);
        // Each service connects to its own server, so what a test sees can be put down to that
        // server's behaviour.
        for (auto [service, server] : {std::pair{&exactModesService, &exactModes},
                                       std::pair{&smallWritesService, &smallWrites}})
            await(server->connectService(*service));
    }

    void newEntriesAreNotWritableByOthers() {
        const QString folder = exactModes.freshFolder(QStringLiteral("modes"));
        // A local file inside the temporary directory for uploadFile to send.
        const QString source = local.filePath(QStringLiteral("source"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("uploaded");
        file.close();

        await(exactModesService.createFile(folder + QStringLiteral("/created")));
        await(exactModesService.writeFile("written", folder + QStringLiteral("/written")));
        await(exactModesService.uploadFile(source, folder + QStringLiteral("/uploaded")));
        await(exactModesService.makeDirectory(folder + QStringLiteral("/made")));
        // New files come out 0644 and new folders 0755 on a server that applies modes exactly, so
        // these are the modes the service requested.
        QCOMPARE(modeOf(folder + QStringLiteral("/created")), mode_t(0644));
        QCOMPARE(modeOf(folder + QStringLiteral("/written")), mode_t(0644));
        QCOMPARE(modeOf(folder + QStringLiteral("/uploaded")), mode_t(0644));
        QCOMPARE(modeOf(folder + QStringLiteral("/made")), mode_t(0755));
        QCOMPARE(exactModes.readFile(folder + QStringLiteral("/uploaded")), QByteArray("uploaded"));

        // An existing file keeps its own mode.
        for (const QString& name : {QStringLiteral("private"), QStringLiteral("script")}) {
            const QString path = folder + QLatin1Char('/') + name;
            // Both modes differ from the 0644 default, one with execute bits, so keeping either
            // shows the mode was not reset.
            const mode_t mode = name == QLatin1String("private") ? 0600 : 0750;
            exactModes.writeFile(path, "old");
            ::chmod(QFile::encodeName(path).constData(), mode);
            await(exactModesService.writeFile("new", path));
            QCOMPARE(modeOf(path), mode);
            // Uploading over the file must also keep its mode while replacing its content, as the
            // read below checks.
            await(exactModesService.uploadFile(source, path));
            QCOMPARE(modeOf(path), mode);
            QCOMPARE(exactModes.readFile(path), QByteArray("uploaded"));
        }
    }

    void writesStayWithinTheAnnouncedLength() {
        const QString path =
            smallWrites.freshFolder(QStringLiteral("small-writes")) + QStringLiteral("/file");
        QByteArray bytes(200000, Qt::Uninitialized);
        // Fills the buffer with varying bytes rather than one value, so the pieces are not all
        // alike and a misplaced one can show in the comparison.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 13);
        // Only log lines written after this point are scanned, so requests from earlier tests on
        // this server are ignored.
        const int since = smallWrites.sftpLog().size();
        await(smallWritesService.writeFile(bytes, path));
        QCOMPARE(smallWrites.readFile(path), bytes);

        // Matches each write request for this path in the server log and captures its length.
        const QRegularExpression write(
            QStringLiteral("request \\d+: write \"%1\" \\(handle \\d+\\) off \\d+ len (\\d+)")
                .arg(QRegularExpression::escape(path)));
        QList<quint64> lengths;
        auto it = write.globalMatch(smallWrites.sftpLog().mid(since));
        while (it.hasNext())
            lengths << it.next().captured(1).toULongLong();
        // 200000 bytes at 40000 per request gives exactly five full-length writes.
        QCOMPARE(lengths, (QList<quint64>{40000, 40000, 40000, 40000, 40000}));
    }
};

VORREL_TEST(OtherServersTest)
#include "OtherServersTest.moc"
