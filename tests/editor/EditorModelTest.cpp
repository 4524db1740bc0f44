/*
 * Drives FileEditorModel against a live test SFTP server. Each case writes a file on the server's
 * disk and sets its mode or owner directly, then lists it through the shared connected
 * SFTPBrowser, loads a model and checks the resulting phase, text, unsaved flag and save outcome.
 * initTestCase must run first, because every other case relies on the connected browser and on
 * folder. Writes are counted from the server's SFTP log: a case records the log's size before an
 * action, so only requests made after that point are counted.
 */
#include "browser/SFTPBrowser.h"
#include "editor/FileEditorModel.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expected message for content that fails to decode as UTF-8. It is compared verbatim, so the
// curly apostrophes must match the model's text exactly.
const QString notUtf8 =
    QStringLiteral("This file isn’t valid UTF-8 text, so it can’t be edited here.");

using Kind = FileEditorModel::Phase::Kind;

} // namespace

// server and browser live for the whole run and are shared by every case; folder is the fresh
// server-side directory that every fixture file is created in.
class EditorModelTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPBrowser browser;
    QString folder;

    // The server's disk path and the remote path the model uses are the same string here, so one
    // helper serves writeFile, chmod, hand-built RemoteFile paths and the expected log entries.
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Binds a model to the shared browser and blocks until load() finishes, so callers see the
    // settled phase rather than loading.
    std::unique_ptr<FileEditorModel> loaded(const RemoteFile& file) {
        auto model = std::make_unique<FileEditorModel>(file, &browser);
        await(model->load());
        return model;
    }

    // Counts entries after index since that equal a write-mode open of path. Only whole, equal
    // entries match, so this text must match the server's log format exactly.
    int writesOf(const QString& path, int since) const {
        return server.sftpLog().mid(since).count(
            QStringLiteral("open \"%1\" flags WRITE").arg(path));
    }

private slots:
    // Runs once before all cases. QtTest skips the remaining cases when this fails, so a failed
    // connect stops the run here.
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("editor"));
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(browser.isConnected());
    }

    // Each row pairs an octal mode with the expected phase. Only 0444 and 0400 lack every write
    // bit. 0442 has no owner write bit yet still opens for editing, so a write bit for any class
    // of user is enough.
    void phaseFollowsTheListedWriteBits_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::newRow("0644") << 0644 << int(Kind::editing);
        QTest::newRow("0444") << 0444 << int(Kind::readOnly);
        QTest::newRow("0400") << 0400 << int(Kind::readOnly);
        QTest::newRow("others may write") << 0442 << int(Kind::editing);
    }
    void phaseFollowsTheListedWriteBits() {
        QFETCH(int, mode);
        QFETCH(int, kind);
        // Names the file after its mode in octal: 0644 becomes mode-644, so each row gets its own
        // file.
        const QString name = QStringLiteral("mode-%1").arg(mode, 0, 8);
        // The content is empty, so the checks below isolate the phase: the text stays empty and
        // nothing is unsaved.
        server.writeFile(at(name), {});
        ::chmod(QFile::encodeName(at(name)).constData(), mode_t(mode));
        const auto model = loaded(listed(browser, name));
        QCOMPARE(int(model->phase().kind), kind);
        QCOMPARE(model->text(), QString());
        QVERIFY(!model->hasUnsavedChanges());
    }

    // The file is really 0444, but clearing the listed permissions makes the model open it for
    // editing. The phase therefore comes from the listing, not from the server's actual mode.
    void unknownPermissionsAreEditable() {
        server.writeFile(at(QStringLiteral("unknown")), "text");
        ::chmod(QFile::encodeName(at(QStringLiteral("unknown"))).constData(), 0444);
        RemoteFile file = listed(browser, QStringLiteral("unknown"));
        file.permissions.reset();
        const auto model = loaded(file);
        QCOMPARE(model->phase(), FileEditorModel::Phase::editing());
        QCOMPARE(model->text(), QStringLiteral("text"));
    }

    void theReadLimitIsFiveMebibytes() {
        // 5242880 is 5 × 1024 × 1024, so the file at exactly that size loads in full and one byte
        // more is refused.
        server.writeFile(at(QStringLiteral("exact")), QByteArray(5242880, 'a'));
        server.writeFile(at(QStringLiteral("over")), QByteArray(5242881, 'a'));
        QCOMPARE(loaded(listed(browser, QStringLiteral("exact")))->text().size(), 5242880);
        const auto over = loaded(listed(browser, QStringLiteral("over")));
        // The sizes are shown in decimal megabytes: 5242880 / 1000000 = 5.24, shown as 5.2. The
        // file one byte over also shows 5.2, so both figures in the message read alike.
        QCOMPARE(over->phase(),
                 FileEditorModel::Phase::unavailable(QStringLiteral(
                     "This file is 5.2 MB — larger than the 5.2 MB limit for in-app editing.")));
        QCOMPARE(over->text(), QString());
    }

    void onlyUtf8TextOpens_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9");
        // The explicit length of 12 keeps the embedded zero bytes; the constructor without a
        // length stops at the first NUL.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\xff\xfe", 12);
        QTest::newRow("cut sequence") << QByteArray("ok \xe2\x82");
    }
    void onlyUtf8TextOpens() {
        QFETCH(QByteArray, bytes);
        server.writeFile(at(QStringLiteral("bytes")), bytes);
        const auto model = loaded(listed(browser, QStringLiteral("bytes")));
        // Refusal also leaves originalText empty, not just text.
        QCOMPARE(model->phase(), FileEditorModel::Phase::unavailable(notUtf8));
        QCOMPARE(model->text(), QString());
        QCOMPARE(model->originalText(), QString());
    }

    void failuresToReadBecomeSentences() {
        // Built by hand rather than listed, since the path does not exist on the server; the
        // remaining fields are false or empty.
        const RemoteFile missing{
            at(QStringLiteral("missing")), QStringLiteral("missing"), false, {}, {}, {}};
        QCOMPARE(loaded(missing)->phase(),
                 FileEditorModel::Phase::unavailable(
                     QStringLiteral("That file or folder no longer exists on the server.")));
        // A browser that never connected gives a different sentence from a missing file, so the
        // two failures can be told apart.
        SFTPBrowser disconnected;
        FileEditorModel model(missing, &disconnected);
        await(model.load());
        QCOMPARE(model.phase(),
                 FileEditorModel::Phase::unavailable(QStringLiteral("Not connected to a server.")));
    }

    void savingWritesOnceAndKeepsTheBytes() {
        // A byte-order mark survives the round trip.
        server.writeFile(at(QStringLiteral("bom.txt")), "\xEF\xBB\xBFhello\r\n");
        const auto model = loaded(listed(browser, QStringLiteral("bom.txt")));
        QCOMPARE(model->phase(), FileEditorModel::Phase::editing());
        QSignalSpy unsaved(model.get(), &FileEditorModel::hasUnsavedChangesChanged);
        // A single edit must raise hasUnsavedChangesChanged exactly once.
        model->setText(model->text() + QStringLiteral("wörld"));
        QVERIFY(model->hasUnsavedChanges());
        QCOMPARE(unsaved.count(), 1);

        const int since = server.sftpLog().size();
        // Two saves started back to back, while the first is still in flight, must collapse into
        // one write. isSaving is true between them, and the log shows a single write-mode open.
        const auto first = start(model->save());
        const auto second = start(model->save());
        QVERIFY(model->isSaving());
        QTRY_VERIFY(first->done && second->done);
        QVERIFY(!model->isSaving());
        QCOMPARE(writesOf(at(QStringLiteral("bom.txt")), since), 1);
        // The expected bytes keep the original's leading BOM and CRLF, and the ö is written as its
        // UTF-8 pair C3 B6.
        QCOMPARE(server.readFile(at(QStringLiteral("bom.txt"))),
                 QByteArray("\xEF\xBB\xBFhello\r\nw\xC3\xB6rld"));
        QVERIFY(!model->hasUnsavedChanges());
        QCOMPARE(model->saveError(), std::nullopt);

        // Edited back to what was saved: nothing to save.
        model->setText(model->text() + QLatin1Char('x'));
        // Text equal to originalText has no unsaved changes, even after an edit in between, so the
        // flag compares content rather than tracking edits.
        model->setText(model->originalText());
        QVERIFY(!model->hasUnsavedChanges());
        const int later = server.sftpLog().size();
        // save() with nothing unsaved still completes but issues no write.
        await(model->save());
        QCOMPARE(writesOf(at(QStringLiteral("bom.txt")), later), 0);
    }

    void aRefusedWriteKeepsTheChangesUntilReverted() {
        // Listed as 0644 but owned by someone else: editable by the rule, refused by the server.
        const QString path = at(QStringLiteral("root-owned.conf"));
        server.writeFile(path, "original");
        // The chown to uid and gid 0 must succeed, so this case needs a process allowed to change
        // ownership. The server then refuses the write, although the mode allows editing.
        QVERIFY(::chown(QFile::encodeName(path).constData(), 0, 0) == 0);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        const auto model = loaded(listed(browser, QStringLiteral("root-owned.conf")));
        QCOMPARE(model->phase(), FileEditorModel::Phase::editing());
        model->setText(QStringLiteral("changed"));
        await(model->save());
        // The failure shows only in saveError. The edit, the unsaved flag and the editing phase
        // all survive, and the file on the server is untouched.
        QCOMPARE(
            model->saveError(),
            std::optional(QStringLiteral(
                "Server rejected the write to “root-owned.conf”. This location may be read-only")));
        QCOMPARE(model->text(), QStringLiteral("changed"));
        QVERIFY(model->hasUnsavedChanges());
        QCOMPARE(model->phase(), FileEditorModel::Phase::editing());
        QCOMPARE(server.readFile(path), QByteArray("original"));

        // revert restores the last loaded text and clears the stored error in the same call.
        model->revert();
        QCOMPARE(model->text(), QStringLiteral("original"));
        QCOMPARE(model->saveError(), std::nullopt);
        QVERIFY(!model->hasUnsavedChanges());
    }

    // In readOnly, setText is ignored, so nothing becomes unsaved and save writes nothing.
    void nothingToSaveOutsideEditing() {
        server.writeFile(at(QStringLiteral("locked")), "x");
        ::chmod(QFile::encodeName(at(QStringLiteral("locked"))).constData(), 0444);
        const auto model = loaded(listed(browser, QStringLiteral("locked")));
        QCOMPARE(model->phase(), FileEditorModel::Phase::readOnly());
        model->setText(QStringLiteral("y"));
        QVERIFY(!model->hasUnsavedChanges());
        const int since = server.sftpLog().size();
        await(model->save());
        QCOMPARE(writesOf(at(QStringLiteral("locked")), since), 0);

        // A model that was constructed but never loaded starts in loading, and setText is ignored
        // there too.
        FileEditorModel fresh(listed(browser, QStringLiteral("locked")), &browser);
        QCOMPARE(fresh.phase(), FileEditorModel::Phase::loading());
        fresh.setText(QStringLiteral("z"));
        QVERIFY(!fresh.hasUnsavedChanges());
    }

    void aClosedWindowIsNeverResumedInto() {
        // The 3000000-byte file keeps load() in flight long enough for the model to be destroyed
        // mid-read.
        server.writeFile(at(QStringLiteral("closing")), QByteArray(3000000, 'c'));
        auto model =
            std::make_unique<FileEditorModel>(listed(browser, QStringLiteral("closing")), &browser);
        const auto loading = start(model->load());
        model.reset();
        // The started load must still finish, and finish without an error, once its model is gone.
        QTRY_VERIFY(loading->done);
        QVERIFY(!loading->error);
    }
};

VORREL_TEST(EditorModelTest)
#include "EditorModelTest.moc"
