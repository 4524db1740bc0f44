#include "FaultTesting.h"
#include "browser/SFTPBrowser.h"
#include "editor/FileEditorModel.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/LocalFolders.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferTesting.h"

#include <QTest>

using namespace FaultTesting;
using namespace TransferTesting;

// The server's processes die in the middle of a copy, a listing, a removal and a save: each ends
// with one sentence, keeps exactly what a failed operation keeps, and works again after a new
// connection, which nothing of the old one may disturb.
class KilledServerTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPBrowser browser;
    LocalFolders local;

    // A folder of `bigCount` empty files, listed in many batches; made once.
    static constexpr int bigCount = 10000;
    QString bigFolder;
    const QString& big() {
        if (bigFolder.isEmpty()) {
            bigFolder = server.freshFolder(QStringLiteral("big"));
            for (int i = 0; i < bigCount; ++i)
                server.writeFile(bigFolder + QStringLiteral("/f%1").arg(i, 5, 10, QLatin1Char('0')),
                                 {});
        }
        return bigFolder;
    }

    // A new connection, as the user makes it after a failure: the browser's connect closes the
    // dead one first.
    bool reconnect(const QString& folder) {
        await(browser.connect(folder));
        return browser.isConnected() && !browser.errorMessage() && browser.currentPath() == folder;
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        server.fillLogin(browser);
        QVERIFY(reconnect(server.freshFolder(QStringLiteral("start"))));
    }

    void cleanup() {
        server.resumeSessions();
        browser.transfers().clearFinished();
    }

    void killedCopyKeepsItsPartAndRetriesWhole_data() {
        QTest::addColumn<Transfer::Direction>("direction");
        QTest::newRow("download") << Transfer::Direction::download;
        QTest::newRow("upload") << Transfer::Direction::upload;
    }
    void killedCopyKeepsItsPartAndRetriesWhole() {
        QFETCH(Transfer::Direction, direction);
        const bool download = direction == Transfer::Direction::download;
        const QString folder = server.freshFolder(QStringLiteral("copy"));
        const QString target = local.fresh(QStringLiteral("copy"));
        const QString remotePath = folder + QStringLiteral("/big.bin");
        const QString localPath = target + QStringLiteral("/big.bin");
        const QByteArray bytes = pattern(32 * 1024 * 1024, 7);
        TransferManager& queue = browser.transfers();
        if (download) {
            server.writeFile(remotePath, bytes);
            await(queue.enqueueDownload(remoteFile(remotePath), target));
        } else {
            writeLocal(localPath, bytes);
            await(queue.enqueueUploads({localPath}, folder));
        }
        Transfer* transfer = queue.transfers().constLast();
        QVERIFY(until([&] { return transfer->bytesCompleted() > 0; }));

        killMidway(server);
        QVERIFY(until([&] { return transfer->isFinished(); }));
        QCOMPARE(transfer->state(), Transfer::State::failed);
        QCOMPARE(transfer->failureMessage(), std::optional(connectionLost));
        QVERIFY(!queue.isRunning());
        QCOMPARE(queue.activeCount(), 0);

        // The receiving side keeps what was written so far, unchanged: a download every chunk it
        // reported, an upload at least every write the server acknowledged.
        const QByteArray part = download ? readLocal(localPath) : server.readFile(remotePath);
        if (download)
            QCOMPARE(qint64(part.size()), transfer->bytesCompleted());
        else
            QVERIFY(qint64(part.size()) >= transfer->bytesCompleted());
        QVERIFY(part.size() < bytes.size());
        QVERIFY(part == bytes.left(part.size()));
        // The sending side is untouched.
        QVERIFY((download ? server.readFile(remotePath) : readLocal(localPath)) == bytes);

        // The dead connection shows in the next request; a new one works and the retry moves the
        // whole file again.
        await(browser.refresh());
        QCOMPARE(browser.errorMessage(), std::optional(connectionLost));
        QVERIFY(browser.isConnected());
        QVERIFY(reconnect(folder));
        queue.retry(transfer);
        QVERIFY(drained(queue));
        QCOMPARE(transfer->state(), Transfer::State::completed);
        QCOMPARE(transfer->bytesCompleted(), qint64(bytes.size()));
        QVERIFY(readLocal(localPath) == bytes);
        QVERIFY(server.readFile(remotePath) == bytes);
    }

    void killedListingKeepsTheShownFolder() {
        const QString home = server.freshFolder(QStringLiteral("home"));
        server.writeFile(home + QStringLiteral("/shown.txt"), "shown");
        const QString folder = big();
        QVERIFY(reconnect(home));
        const QVector<RemoteFile> shown = browser.entries();
        QCOMPARE(shown.size(), 1);

        const int since = server.sftpLog().size();
        const auto listing = start(browser.navigate(folder));
        QVERIFY(stepUntilLogged(server, QStringLiteral("readdir \"%1\"").arg(folder), 1, since));
        killMidway(server);
        QVERIFY(until([&] { return listing->done; }));
        QVERIFY(!listing->error);
        QCOMPARE(browser.errorMessage(), std::optional(connectionLost));
        QCOMPARE(browser.currentPath(), home);
        QCOMPARE(browser.entries(), shown);
        QVERIFY(!browser.isBusy());
        QVERIFY(browser.isConnected());

        QVERIFY(reconnect(folder));
        QCOMPARE(browser.entries().size(), bigCount);
    }

    void listingCutByANewConnectionLeavesNoTrace() {
        const QString home = server.freshFolder(QStringLiteral("old-home"));
        const QString other = server.freshFolder(QStringLiteral("new-home"));
        server.writeFile(other + QStringLiteral("/new.txt"), "new");
        const QString folder = big();
        QVERIFY(reconnect(home));

        const int since = server.sftpLog().size();
        const auto listing = start(browser.navigate(folder));
        QVERIFY(stepUntilLogged(server, QStringLiteral("readdir \"%1\"").arg(folder), 1, since));
        // The user connects again meanwhile: the old listing ends on the closed connection and
        // has nothing to say about the new one.
        QVERIFY(reconnect(other));
        QVERIFY(until([&] { return listing->done; }));
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QCOMPARE(browser.currentPath(), other);
        QCOMPARE(browser.entries().size(), 1);
        QVERIFY(!browser.isBusy());
    }

    void killedRemovalLeavesTheRestWhole() {
        const QString folder = server.freshFolder(QStringLiteral("removal"));
        const QString doomed = folder + QStringLiteral("/doomed");
        for (int sub = 0; sub < 3; ++sub) {
            const QString subFolder = doomed + QStringLiteral("/sub%1").arg(sub);
            server.makeFolder(subFolder);
            for (int i = 0; i < 200; ++i)
                server.writeFile(subFolder + QStringLiteral("/f%1").arg(i),
                                 QByteArray::number(sub * 1000 + i));
        }
        server.writeFile(folder + QStringLiteral("/kept.txt"), "kept");
        QVERIFY(reconnect(folder));
        const std::optional<RemoteFile> entry = entryNamed(browser, QStringLiteral("doomed"));
        QVERIFY(entry && entry->isDirectory);
        const QMap<QString, QByteArray> before = snapshot(doomed);
        QCOMPARE(before.size(), 603);

        const int since = server.sftpLog().size();
        const auto removal = start(browser.perform(browser.deleteEntries({*entry})));
        QVERIFY(
            stepUntilLogged(server, QStringLiteral("remove name \"%1/").arg(doomed), 100, since));
        killMidway(server);
        QVERIFY(until([&] { return removal->done; }));
        QCOMPARE(browser.errorMessage(), std::optional(connectionLost));
        QVERIFY(!browser.isBusy());

        // What was removed stays removed; whatever is left is whole, and nothing beside it moved.
        const QMap<QString, QByteArray> after = snapshot(doomed);
        QVERIFY(QFileInfo(doomed).isDir());
        QVERIFY(after.size() <= before.size() - 100);
        QVERIFY(after.size() > 3);
        for (auto it = after.begin(); it != after.end(); ++it)
            QCOMPARE(it.value(), before.value(it.key()));
        QCOMPARE(server.readFile(folder + QStringLiteral("/kept.txt")), QByteArray("kept"));

        QVERIFY(reconnect(folder));
        await(browser.perform(browser.deleteEntries({*entry})));
        QCOMPARE(browser.errorMessage(), std::nullopt);
        QVERIFY(!QFileInfo::exists(doomed));
        QCOMPARE(browser.entries().size(), 1);
        QCOMPARE(server.readFile(folder + QStringLiteral("/kept.txt")), QByteArray("kept"));
    }

    void killedSaveSaysSoAndKeepsTheText() {
        const QString folder = server.freshFolder(QStringLiteral("save"));
        const QString path = folder + QStringLiteral("/notes.txt");
        const QByteArray original = "the text as it was\n";
        server.writeFile(path, original);
        QVERIFY(reconnect(folder));
        const std::optional<RemoteFile> file = entryNamed(browser, QStringLiteral("notes.txt"));
        QVERIFY(file);
        FileEditorModel model(*file, &browser);
        await(model.load());
        QCOMPARE(model.phase(), FileEditorModel::Phase::editing());

        // Large enough for many write requests.
        QString text;
        for (int line = 0; text.size() < 2 * 1024 * 1024; ++line)
            text += QStringLiteral("line %1: the new text, saved over the old one\n").arg(line);
        const QByteArray saved = text.toUtf8();
        model.setText(text);

        const int since = server.sftpLog().size();
        const auto saving = start(model.save());
        QVERIFY(stepUntilLogged(server, QStringLiteral("write \"%1\"").arg(path), 1, since));
        killMidway(server);
        QVERIFY(until([&] { return saving->done; }));

        // The user is told, and nothing typed is lost: the text stays, unsaved.
        QVERIFY(!model.isSaving());
        QCOMPARE(model.saveError(),
                 std::optional(QStringLiteral(
                     "Server rejected the write to “notes.txt”. This location may be read-only")));
        QVERIFY(model.hasUnsavedChanges());
        QCOMPARE(model.text(), text);
        QCOMPARE(model.originalText(), QString::fromUtf8(original));
        QCOMPARE(model.phase(), FileEditorModel::Phase::editing());
        // The file was replaced from its start: it holds the first part of the new text.
        const QByteArray left = server.readFile(path);
        QVERIFY(left.size() < saved.size());
        QVERIFY(left == saved.left(left.size()));

        // Saving again over a new connection writes all of it.
        QVERIFY(reconnect(folder));
        await(model.save());
        QCOMPARE(model.saveError(), std::nullopt);
        QVERIFY(!model.hasUnsavedChanges());
        QVERIFY(server.readFile(path) == saved);
    }
};

VORREL_TEST(KilledServerTest)
#include "KilledServerTest.moc"
