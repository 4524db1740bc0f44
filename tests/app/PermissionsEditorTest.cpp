/*
 * Drives the permissions dialog, checking that its nine boxes, its symbolic and octal labels and
 * mode() start from a file's mode and follow each click, and that Apply and Cancel reach the
 * server as expected. The widget-only tests build the view with a browser that is never connected.
 * The two server tests start the TestServer lazily, once, through serverStarted. They then call
 * setUidFile before connectBrowser, because setUidFile sets the folder the browser connects to.
 * cleanup destroys the browser after each test, so every server test gets a freshly connected one.
 */
#include "app/PermissionsEditorView.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "widgets/ElidedLabel.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// Builds a fixed entry at one path where only the permissions vary; std::nullopt stands for a
// listing that gave no mode.
RemoteFile file(std::optional<quint32> permissions) {
    return RemoteFile{QStringLiteral("/srv/site/index.html"),
                      QStringLiteral("index.html"),
                      false,
                      12,
                      permissions,
                      {}};
}

// Box indices run owner read, write, execute, then group, then others, so index 4 is group write,
// as the accessibility test confirms.
QCheckBox* box(PermissionsEditorView& view, int index) {
    return view.findChild<QCheckBox*>(QStringLiteral("bit%1").arg(index));
}

// The result is dereferenced, so the caller must pass a label name the view actually has.
QString shownText(PermissionsEditorView& view, const char* name) {
    return view.findChild<QLabel*>(QLatin1String(name))->text();
}

// "110100100" for owner read and write, group read, others read.
QString checkedBoxes(PermissionsEditorView& view) {
    QString checked;
    for (int index = 0; index < 9; ++index)
        checked += box(view, index)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    return checked;
}

// info is value-initialised, so a failed stat leaves zero. Masking with 07777 keeps the nine
// permission bits plus set-user-id, set-group-id and sticky, and drops the file-type bits: a
// setuid executable gives 04755, not 0104755.
quint32 modeOnDisk(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class PermissionsEditorTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Held by pointer so each server test can build a new connected browser and cleanup can
    // destroy it.
    std::unique_ptr<SFTPBrowser> browser;
    QString folder;
    // The server is started by whichever server test runs first, so the widget-only tests never
    // need one.
    bool serverStarted = false;

    void connectBrowser() {
        browser = std::make_unique<SFTPBrowser>();
        server.fillLogin(*browser);
        await(browser->connect(folder));
        QCOMPARE(browser->currentPath(), folder);
    }

    // A file with set-user-id on the server, listed by a connected browser.
    QString setUidFile() {
        folder = server.freshFolder(QStringLiteral("permissions"));
        const QString path = folder + QStringLiteral("/tool");
        server.writeFile(path, "#!/bin/sh\n");
        ::chmod(QFile::encodeName(path).constData(), 04755);
        return path;
    }

private slots:
    void cleanup() { browser.reset(); }

    // permissions is qint64 so -1 can mark a file without permissions while every real mode still
    // fits. Rows such as 0100644 carry file-type bits the grid must ignore, and 0105755 adds
    // set-user-id and sticky to 0755, yet only 755 is shown and returned.
    void theGridStartsFromTheFilesBits_data() {
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("symbolic");
        QTest::addColumn<QString>("octal");
        QTest::addColumn<quint32>("mode");
        QTest::newRow("regular file 644")
            << qint64(0100644) << QStringLiteral("110100100") << QStringLiteral("rw-r--r--")
            << QStringLiteral("644") << quint32(0644);
        QTest::newRow("no permissions")
            << qint64(-1) << QStringLiteral("000000000") << QStringLiteral("---------")
            << QStringLiteral("000") << quint32(0);
        QTest::newRow("folder 754")
            << qint64(040754) << QStringLiteral("111101100") << QStringLiteral("rwxr-xr--")
            << QStringLiteral("754") << quint32(0754);
        QTest::newRow("others only")
            << qint64(0007) << QStringLiteral("000000111") << QStringLiteral("------rwx")
            << QStringLiteral("007") << quint32(07);
        QTest::newRow("set-user-id and sticky dropped")
            << qint64(0105755) << QStringLiteral("111101101") << QStringLiteral("rwxr-xr-x")
            << QStringLiteral("755") << quint32(0755);
    }
    void theGridStartsFromTheFilesBits() {
        QFETCH(qint64, permissions);
        QFETCH(QString, checked);
        QFETCH(QString, symbolic);
        QFETCH(QString, octal);
        QFETCH(quint32, mode);
        // The view needs a browser reference, but nothing here is sent, so this one is never
        // connected.
        SFTPBrowser unused;
        PermissionsEditorView view(
            file(permissions < 0 ? std::nullopt : std::optional(quint32(permissions))), unused);
        QCOMPARE(checkedBoxes(view), checked);
        QCOMPARE(shownText(view, "symbolic"), symbolic);
        QCOMPARE(shownText(view, "octal"), octal);
        QCOMPARE(view.mode(), mode);
    }

    void theResultFollowsTheBoxes() {
        SFTPBrowser unused;
        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Mouse clicks need an exposed widget, hence the shown parent window and both waits.
        PermissionsEditorView view(file(std::nullopt), unused, &window);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Box 4 is group write, bit 020: the symbolic string gets w in fifth place and the middle
        // octal digit becomes 2.
        QTest::mouseClick(box(view, 4), Qt::LeftButton);
        QCOMPARE(shownText(view, "symbolic"), QStringLiteral("----w----"));
        QCOMPARE(shownText(view, "octal"), QStringLiteral("020"));
        for (int index = 0; index < 9; ++index) {
            if (!box(view, index)->isChecked())
                QTest::mouseClick(box(view, index), Qt::LeftButton);
        }
        QCOMPARE(shownText(view, "symbolic"), QStringLiteral("rwxrwxrwx"));
        QCOMPARE(shownText(view, "octal"), QStringLiteral("777"));
        QCOMPARE(view.mode(), quint32(0777));

        // setBit changes the same state a click does: clearing bit 0, owner read, takes 0777 to
        // 0377.
        view.setBit(0, false);
        QCOMPARE(shownText(view, "symbolic"), QStringLiteral("-wxrwxrwx"));
        QCOMPARE(shownText(view, "octal"), QStringLiteral("377"));
    }

    void theBoxesAreNamedForAccessibility() {
        SFTPBrowser unused;
        PermissionsEditorView view(file(0644), unused);
        const QStringList names{QStringLiteral("Owner Read"),    QStringLiteral("Owner Write"),
                                QStringLiteral("Owner Execute"), QStringLiteral("Group Read"),
                                QStringLiteral("Group Write"),   QStringLiteral("Group Execute"),
                                QStringLiteral("Others Read"),   QStringLiteral("Others Write"),
                                QStringLiteral("Others Execute")};
        for (int index = 0; index < 9; ++index) {
            QCOMPARE(box(view, index)->accessibleName(), names[index]);
            // The boxes carry no visible text, so the accessible names are their only labels.
            QCOMPARE(box(view, index)->text(), QString());
        }
        QCOMPARE(box(view, 4)->accessibleName(), QStringLiteral("Group Write"));
    }

    void theHeaderShowsTheNameAsPlainText() {
        SFTPBrowser unused;
        RemoteFile tagged = file(0644);
        tagged.name = QStringLiteral("<b>bold</b>.html");
        PermissionsEditorView view(tagged, unused);
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("title"))->text(),
                 QStringLiteral("Permissions"));
        QCOMPARE(view.findChild<ElidedLabel*>(QStringLiteral("name"))->text(), tagged.name);
        // Every label in the dialog, not only the title and name, must use plain text, so the tags
        // show literally.
        for (QLabel* label : view.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void applySendsOnlyTheNineBitsAfterClosing() {
        if (!serverStarted) {
            VORREL_START_SERVER(server);
            serverStarted = true;
        }
        const QString path = setUidFile();
        connectBrowser();
        const RemoteFile tool = entryNamed(*browser, QStringLiteral("tool")).value();
        // The listing reports the full mode, with the regular-file type and set-user-id on top of
        // 0755.
        QCOMPARE(tool.permissions, std::optional(quint32(0104755)));

        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PermissionsEditorView view(tool, *browser, &window);
        QCOMPARE(view.windowModality(), Qt::WindowModal);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(shownText(view, "symbolic"), QStringLiteral("rwxr-xr-x"));

        // Only log lines written after this point count, so earlier connection traffic cannot
        // satisfy the checks.
        const int since = server.sftpLog().size();
        std::optional<QString> logWhenClosed;
        // Snapshots the log at the moment the dialog finishes, to prove the request goes out only
        // after it has closed.
        connect(&view, &QDialog::finished, this,
                [&] { logWhenClosed = server.sftpLog().mid(since); });
        // Return presses Apply, the default button, with nothing changed.
        QTest::keyClick(box(view, 0), Qt::Key_Return);
        QVERIFY(!view.isVisible());
        QCOMPARE(view.result(), int(QDialog::Accepted));
        QVERIFY(logWhenClosed.has_value());
        QVERIFY(!logWhenClosed->contains(QLatin1String("setstat")));
        // At close no setstat has been logged yet, but the browser is already busy sending it.
        QVERIFY(browser->isBusy());

        QVERIFY(waitUntil([&] { return !browser->isBusy(); }));
        QCOMPARE(browser->errorMessage(), std::nullopt);
        // Applying an unchanged grid still drops set-user-id, because only mode()'s nine bits are
        // sent: 04755 becomes 0755.
        QCOMPARE(modeOnDisk(path), quint32(0755));
        QVERIFY(server.sftpLog().mid(since).contains(QLatin1String("setstat")));
        // The folder was listed again and shows the new mode.
        QCOMPARE(entryNamed(*browser, QStringLiteral("tool")).value().permissions,
                 std::optional(quint32(0100755)));
    }

    void cancelSendsNothing() {
        if (!serverStarted) {
            VORREL_START_SERVER(server);
            serverStarted = true;
        }
        const QString path = setUidFile();
        connectBrowser();
        const RemoteFile tool = entryNamed(*browser, QStringLiteral("tool")).value();

        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PermissionsEditorView view(tool, *browser, &window);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int since = server.sftpLog().size();
        // Box 7 is others write, so 0755 shows as 757 before Cancel discards it.
        QTest::mouseClick(box(view, 7), Qt::LeftButton);
        QCOMPARE(shownText(view, "octal"), QStringLiteral("757"));
        QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        QVERIFY(!view.isVisible());
        QCOMPARE(view.result(), int(QDialog::Rejected));

        // Gives any stray request time to reach the server before checking that none did and that
        // 04755 is unchanged on disk.
        QTest::qWait(200);
        QVERIFY(!browser->isBusy());
        QVERIFY(!server.sftpLog().mid(since).contains(QLatin1String("setstat")));
        QCOMPARE(modeOnDisk(path), quint32(04755));
    }
};

VORREL_TEST(PermissionsEditorTest)
#include "PermissionsEditorTest.moc"
