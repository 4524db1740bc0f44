/*
 * Checks FilePreviewModel, which copies a selected remote file into a local preview folder, and
 * the helpers that create, reset and remove that folder. All cases share one SFTPBrowser connected
 * in initTestCase. They inspect the folder after each selection, so they see what earlier cases
 * left there. A selection moves the state from empty to loading, then to ready with a local path
 * or to unavailable with a sentence.
 */
#include "browser/SFTPBrowser.h"
#include "editor/FilePreviewModel.h"
#include "editor/PreviewDirectory.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using State = FilePreviewModel::State;

// server, browser and folder are shared by every case; folder is created fresh on the server
// before any case runs.
class PreviewModelTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPBrowser browser;
    QString folder;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Creates an empty file, then resizes it on the server's disk, giving a file of the full size
    // without writing its content. This keeps the 100 MiB fixtures cheap to make.
    void makeSparse(const QString& name, qint64 size) {
        server.writeFile(at(name), {});
        QFile file(at(name));
        QVERIFY(file.resize(size));
    }

    // Lists everything in the preview folder, hidden entries included, so a stray dotfile would
    // also fail the content checks.
    static QStringList previewFiles() {
        return QDir(previewDirectoryPath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("preview"));
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(browser.isConnected());
    }

    // resetPreviewDirectory must return the same path that previewDirectoryPath reports. Group and
    // others must have no read bit and others no write bit, and the folder must not sit directly
    // under /tmp with that name.
    void theFolderIsPrivateAndRemovedWithoutFollowingLinks() {
        const QString path = resetPreviewDirectory();
        QCOMPARE(path, previewDirectoryPath());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("vorrel-preview"));
        QCOMPARE(QFile::permissions(path) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(!path.startsWith(QStringLiteral("/tmp/vorrel-preview")));

        // Something planted in the folder's place is removed itself, never what it points to.
        removePreviewDirectory();
        // A temporary folder holding one file becomes the target of a symbolic link created at the
        // preview path. Removal must delete the link itself and leave kept in place.
        QTemporaryDir victim;
        QFile kept(victim.filePath(QStringLiteral("kept")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QVERIFY(QFile::link(victim.path(), path));
        removePreviewDirectory();
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo::exists(victim.filePath(QStringLiteral("kept"))));
        removePreviewDirectory();
    }

    // Neither a folder nor a cleared selection ever moves the state out of empty.
    void foldersAndNothingShowNothing() {
        server.makeFolder(at(QStringLiteral("sub")));
        FilePreviewModel model(&browser);
        QCOMPARE(model.state(), State::empty());
        model.select(listed(browser, QStringLiteral("sub")));
        QCOMPARE(model.state(), State::empty());
        model.select(std::nullopt);
        QCOMPARE(model.state(), State::empty());
    }

    void theSizeLimitIsOneHundredMebibytes() {
        // 104857600 is 100 × 1024 × 1024. The file at exactly that size is copied and one byte
        // more is refused; both sizes show as 104.9 MB after decimal rounding (104857600 / 1000000
        // = 104.86).
        makeSparse(QStringLiteral("exact.bin"), 104857600);
        makeSparse(QStringLiteral("over.bin"), 104857601);
        FilePreviewModel model(&browser);
        model.select(listed(browser, QStringLiteral("exact.bin")));
        // select switches to loading at once, before any reply arrives from the server.
        QCOMPARE(model.state(), State::loading());
        QVERIFY(waitUntil([&] { return model.state().kind != State::Kind::loading; }));
        QCOMPARE(model.state(),
                 State::ready(previewDirectoryPath() + QStringLiteral("/exact.bin")));
        QCOMPARE(QFileInfo(model.state().localPath).size(), 104857600);
        // The folder holds exactly the one copy.
        QCOMPARE(previewFiles(), QStringList{QStringLiteral("exact.bin")});

        model.select(listed(browser, QStringLiteral("over.bin")));
        QTRY_VERIFY(model.state().kind != State::Kind::loading);
        QCOMPARE(
            model.state(),
            State::unavailable(QStringLiteral(
                "This file is 104.9 MB — larger than the 104.9 MB limit for in-app editing.")));
        // Refused before the folder was touched.
        QCOMPARE(previewFiles(), QStringList{QStringLiteral("exact.bin")});
    }

    // Each name resolves to the folder itself or its parent rather than to a file inside it.
    void namesThatLeaveTheFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("empty") << QString();
        QTest::newRow("itself") << QStringLiteral(".");
    }
    void namesThatLeaveTheFolderAreRefused() {
        QFETCH(QString, name);
        server.writeFile(at(QStringLiteral("plain")), "p");
        FilePreviewModel model(&browser);
        // The RemoteFile is built by hand, with a real remote path and the bad name. The name must
        // be refused before anything is written to the preview folder.
        model.select(RemoteFile{at(QStringLiteral("plain")), name, false, 1, 0100644, {}});
        QTRY_VERIFY(model.state().kind != State::Kind::loading);
        QCOMPARE(model.state(),
                 State::unavailable(QStringLiteral("The server returned an unsafe filename (“") +
                                    name + QStringLiteral("”) and it was refused.")));
        QVERIFY(previewFiles().isEmpty());
    }

    void aNewerSelectionWins() {
        // At 64 MiB, a-large.bin is still in transfer when b is selected. Every state the model
        // emits is recorded, and none may ever point at a's copy.
        makeSparse(QStringLiteral("a-large.bin"), 64 * 1024 * 1024);
        server.writeFile(at(QStringLiteral("b.txt")), "bee");
        const RemoteFile a = listed(browser, QStringLiteral("a-large.bin"));
        const RemoteFile b = listed(browser, QStringLiteral("b.txt"));
        FilePreviewModel model(&browser);
        QVector<State> seen;
        QObject::connect(&model, &FilePreviewModel::stateChanged, [&] { seen << model.state(); });
        model.select(a);
        model.select(b);
        QTRY_VERIFY(model.state().kind == State::Kind::ready);
        QTest::qWait(500); // let the cancelled fetch of a end
        QCOMPARE(model.state(), State::ready(previewDirectoryPath() + QStringLiteral("/b.txt")));
        for (const State& state : seen)
            QVERIFY(!state.localPath.endsWith(QLatin1String("a-large.bin")));
        // The local copy must hold b's bytes.
        QFile copy(model.state().localPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("bee"));
    }

    // Selecting the path already shown must emit no stateChanged and open nothing on the server.
    void reselectingTheSamePathDoesNothing() {
        server.writeFile(at(QStringLiteral("same.txt")), "s");
        FilePreviewModel model(&browser);
        model.select(listed(browser, QStringLiteral("same.txt")));
        QTRY_VERIFY(model.state().kind == State::Kind::ready);
        QSignalSpy changed(&model, &FilePreviewModel::stateChanged);
        const int since = server.sftpLog().size();
        model.select(listed(browser, QStringLiteral("same.txt")));
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!server.sftpLog().mid(since).contains(QLatin1String("open \"") +
                                                      at(QStringLiteral("same.txt"))));
    }

    // Without a connection, the model becomes unavailable with the browser's sentence instead of
    // staying in loading.
    void failuresShowTheirSentence() {
        SFTPBrowser disconnected;
        FilePreviewModel model(&disconnected);
        model.select(
            RemoteFile{at(QStringLiteral("x")), QStringLiteral("x"), false, 1, 0100644, {}});
        QTRY_VERIFY(model.state().kind != State::Kind::loading);
        QCOMPARE(model.state(), State::unavailable(QStringLiteral("Not connected to a server.")));
    }
};

VORREL_TEST(PreviewModelTest)
#include "PreviewModelTest.moc"
