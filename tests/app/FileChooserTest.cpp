/*
 * Drives the widget-based dialogs that DialogFileChooser opens for uploads and downloads. It
 * clicks and types into them as a person would and checks what reaches the callbacks. The helpers
 * reach into a QFileDialog's children by the object names Qt gives them, and wait for a folder to
 * be read before clicking one of its rows. Each test opens its chooser over one shared window,
 * finds the dialog as that window's child, and waits until the dialog is deleted, so the next
 * search finds only the next dialog. init clears the remembered download folder and the download
 * location first, so tests of where a chooser starts see only their own choices.
 */
#include "app/FileChooser.h"
#include "app/Preferences.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A dialog closed with its deletion asked for is gone once the deletion runs.
bool gone(const QPointer<QFileDialog>& dialog) {
    // Plain event processing does not run deferred deletions, so each check sends them itself;
    // without this, a dialog closed through deleteLater could outlive the wait. QPointer turns
    // null once the dialog is destroyed, and the result is false if that has not happened when
    // waitUntil stops checking.
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dialog.isNull();
    });
}

// The user's download location as the platform reports it; init deletes this folder before each
// test, and some tests make it again.
QString downloadsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The dialog's view of its folder that shows: a list or a table.
QAbstractItemView* listOf(QFileDialog* dialog) {
    // Only one of the two views is shown at a time, depending on the dialog's view mode, so the
    // visible one is the one to click; the result is null when neither is visible.
    for (const char* name : {"listView", "treeView"}) {
        auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(name));
        if (view && view->isVisible())
            return view;
    }
    return nullptr;
}

QLineEdit* nameFieldOf(QFileDialog* dialog) {
    // Found by the object name Qt's own dialog gives its name field; null if there is no such
    // child.
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QPushButton* acceptButtonOf(QFileDialog* dialog) {
    // The dialog keeps the Open role on its accept button whatever label it shows, which is how
    // the Upload and Download buttons are both found here; the result is null without a button
    // box.
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
}

// The row of `name` in the dialog's list, once the folder has been read.
QModelIndex rowOf(QFileDialog* dialog, const QString& name) {
    QAbstractItemView* list = listOf(dialog);
    QModelIndex found;
    // The model fills a folder in the background, so the rows are scanned again on each check
    // until the wanted name has a row that is also laid out with a non-empty rectangle. If two
    // rows match, the later one is kept; an invalid index comes back if none turns up.
    waitUntil([&] {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == name && !list->visualRect(index).isEmpty())
                found = index;
        }
        return found.isValid();
    });
    return found;
}

// What the window system delivers for a double-click: QTest's own sends the last event alone.
void doubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

void doubleClickRow(QFileDialog* dialog, const QString& name) {
    const QModelIndex index = rowOf(dialog, name);
    // QVERIFY2 returns from this helper only, not from the calling test; the failure it records
    // still fails the test.
    QVERIFY2(index.isValid(), qPrintable(name));
    QAbstractItemView* list = listOf(dialog);
    // Clicks go to the viewport, which receives a view's mouse events, at the middle of the row's
    // rectangle.
    doubleClick(list->viewport(), list->visualRect(index).center());
}

void clickRow(QFileDialog* dialog, const QString& name, Qt::KeyboardModifiers modifiers = {}) {
    const QModelIndex index = rowOf(dialog, name);
    QVERIFY2(index.isValid(), qPrintable(name));
    QAbstractItemView* list = listOf(dialog);
    // With Control held, the click adds the row to the selection or removes it, as the upload test
    // does to pick several entries.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualRect(index).center());
}

void typeIntoNameField(QFileDialog* dialog, const QString& text) {
    QLineEdit* field = nameFieldOf(dialog);
    // Clicking first gives the field focus; Control+A then selects what it already holds, so the
    // typed text replaces the dialog's own text instead of being added to it.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    // Return where the keyboard is: a list of completions open under the field takes the first
    // press away, as it does for a person.
    if (QWidget* completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    // Return in the name field is what accepts the dialog or, for a folder's name, opens that
    // folder.
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// The tests share one temporary folder of empty files made in initTestCase, and one window that
// every chooser opens over.
class FileChooserTest : public QObject {
    Q_OBJECT

    QTemporaryDir local;
    // The browser window the choosers open over.
    QWidget window;

    // Paths of the fixture files; for example, at("sub/inner.txt") is the inner file inside the
    // temporary folder.
    QString at(const QString& name) const { return local.filePath(name); }

    // The chooser's dialog, shown and active.
    QFileDialog* shownDialog() {
        // Takes the first dialog under the window. cleanup deletes any leftovers and each test
        // waits for its dialog to go, so this is the one just opened. The dialog is returned only
        // once both the window system and QApplication report it active; otherwise the result is
        // null, which callers check.
        QFileDialog* dialog = window.findChild<QFileDialog*>();
        const bool active = dialog && QTest::qWaitForWindowActive(dialog) &&
                            waitUntil([&] { return QApplication::activeWindow() == dialog; });
        return active ? dialog : nullptr;
    }

    // Opens the folder chooser as the Download command does, and returns where it starts.
    QString startOfFolderChooser() {
        // A fresh chooser each time, so the start it picks cannot come from state kept in an
        // earlier chooser object.
        DialogFileChooser chooser;
        chooser.chooseFolder(&window, QStringLiteral("Download"), QStringLiteral("Choose"),
                             downloadsFolder(), [](std::optional<QString>) {});
        QPointer<QFileDialog> dialog = shownDialog();
        if (!dialog)
            return QStringLiteral("<no dialog>");
        const QString start = dialog->directory().absolutePath();
        // Escape cancels the dialog. Waiting for it to go keeps it from being found by the next
        // shownDialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        gone(dialog);
        return start;
    }

    // Accepts the folder chooser with `folder` typed into its name field.
    void chooseFolderByTyping(const QString& folder) {
        DialogFileChooser chooser;
        std::optional<QString> answer;
        chooser.chooseFolder(&window, QStringLiteral("Download"), QStringLiteral("Choose"),
                             downloadsFolder(),
                             [&](std::optional<QString> chosen) { answer = chosen; });
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        // An absolute folder path typed and confirmed with Return must accept that folder, and the
        // answer must equal the typed text exactly.
        typeIntoNameField(dialog, folder);
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, folder);
        QVERIFY(gone(dialog));
    }

private slots:
    void initTestCase() {
        // Empty files are enough. mkpath runs first because QFile does not create missing parent
        // folders, such as sub/deeper for x.txt.
        QVERIFY(local.isValid());
        for (const char* name : {"alpha.txt", "beta.txt", "sub/inner.txt", "sub/deeper/x.txt"}) {
            const QString path = at(QLatin1String(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        window.resize(700, 500);
        // The window must be shown and active, since shownDialog waits for each dialog opened over
        // it to become the active window.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void init() {
        // With the remembered folder and the download folder both removed, a chooser starts only
        // from what the test itself sets up.
        preferences().remove(QStringLiteral("transfers/lastDownloadFolder"));
        QDir(downloadsFolder()).removeRecursively();
    }

    // A test that failed half-way leaves no dialog to the next.
    void cleanup() {
        // Deleted at once rather than later, so the next test's findChild cannot meet a leftover
        // dialog.
        const auto dialogs = window.findChildren<QFileDialog*>();
        for (QFileDialog* dialog : dialogs)
            delete dialog;
    }

    // However the upload chooser is accepted, it hands over what was chosen.
    void theUploadChooserHandsOverWhatWasChosen_data() {
        // The names in the chosen column are relative to the temporary folder and become full
        // paths at the check. Escape expects an empty list, which still counts as an answer
        // because the callback fills an optional.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("double-click on a file")
            << QStringLiteral("double-click") << QStringList{QStringLiteral("alpha.txt")};
        QTest::newRow("Return on a selected file")
            << QStringLiteral("return in list") << QStringList{QStringLiteral("beta.txt")};
        QTest::newRow("a typed path and Return")
            << QStringLiteral("typed") << QStringList{QStringLiteral("sub/inner.txt")};
        QTest::newRow("the button, on files and a folder")
            << QStringLiteral("button")
            << QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.txt"),
                           QStringLiteral("sub")};
        QTest::newRow("Escape") << QStringLiteral("escape") << QStringList{};
    }
    void theUploadChooserHandsOverWhatWasChosen() {
        QFETCH(QString, how);
        QFETCH(QStringList, chosen);
        DialogFileChooser chooser;
        std::optional<QStringList> answer;
        chooser.chooseFilesOrFolders(&window, QStringLiteral("Upload"),
                                     QStringLiteral("Choose files or folders to upload"),
                                     [&](QStringList paths) { answer = paths; });
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        // Where the chooser starts is not what this test is about; moving the dialog to the
        // temporary folder puts the fixture files in its list.
        dialog->setDirectory(local.path());

        if (how == QLatin1String("double-click")) {
            doubleClickRow(dialog, QStringLiteral("alpha.txt"));
        } else if (how == QLatin1String("return in list")) {
            clickRow(dialog, QStringLiteral("beta.txt"));
            QTest::keyClick(listOf(dialog), Qt::Key_Return);
        } else if (how == QLatin1String("typed")) {
            typeIntoNameField(dialog, at(QStringLiteral("sub/inner.txt")));
        } else if (how == QLatin1String("button")) {
            clickRow(dialog, QStringLiteral("alpha.txt"));
            // Control-clicks add beta.txt and the folder sub to alpha.txt, so three entries, one
            // of them a folder, go through the button.
            clickRow(dialog, QStringLiteral("beta.txt"), Qt::ControlModifier);
            clickRow(dialog, QStringLiteral("sub"), Qt::ControlModifier);
            QPushButton* upload = acceptButtonOf(dialog);
            QVERIFY(upload);
            QCOMPARE(upload->text(), QStringLiteral("Upload"));
            QTest::mouseClick(upload, Qt::LeftButton, {}, upload->rect().center());
        } else {
            clickRow(dialog, QStringLiteral("alpha.txt"));
            QTest::keyClick(listOf(dialog), Qt::Key_Escape);
        }

        // The optional stays empty until the callback runs; for Escape it then holds an empty
        // list.
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QStringList expected;
        for (const QString& name : chosen)
            expected << at(name);
        // QStringList compares in order, so the entries must come back as alpha.txt, beta.txt,
        // sub, matching the data row.
        QCOMPARE(*answer, expected);
        QVERIFY(gone(dialog));
    }

    // Return on a typed folder's name goes into that folder, as a file dialog does.
    void aTypedFolderIsOpenedNotUploaded() {
        DialogFileChooser chooser;
        std::optional<QStringList> answer;
        chooser.chooseFilesOrFolders(&window, QStringLiteral("Upload"), QStringLiteral("Upload"),
                                     [&](QStringList paths) { answer = paths; });
        QPointer<QFileDialog> dialog = shownDialog();
        QVERIFY(dialog);
        dialog->setDirectory(local.path());
        // Return on the full path of sub must move the dialog into sub and leave the callback
        // unanswered; the wait compares the dialog's folder with that path.
        typeIntoNameField(dialog, at(QStringLiteral("sub")));
        QVERIFY(waitUntil(
            [&] { return dialog->directory().absolutePath() == at(QStringLiteral("sub")); }));
        QVERIFY(!answer);

        // Inside it, a double-clicked file goes.
        doubleClickRow(dialog, QStringLiteral("inner.txt"));
        QVERIFY(waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(*answer, QStringList{at(QStringLiteral("sub/inner.txt"))});
        QVERIFY(gone(dialog));
    }

    // The folder chooser starts in the folder chosen last, else in the download folder, else at
    // home: never in a folder that is not there.
    void theFolderChooserStartsWhereAFolderIs_data() {
        QTest::addColumn<QString>("chosenBefore");
        QTest::addColumn<bool>("chosenStillThere");
        QTest::addColumn<bool>("downloadsThere");
        QTest::addColumn<QString>("start");
        QTest::newRow("the download folder")
            << QString() << false << true << QStringLiteral("downloads");
        QTest::newRow("no download folder")
            << QString() << false << false << QStringLiteral("home");
        QTest::newRow("the folder chosen last")
            << QStringLiteral("sub") << true << true << QStringLiteral("chosen");
        QTest::newRow("the folder chosen last, gone")
            << QStringLiteral("gone") << false << true << QStringLiteral("downloads");
        QTest::newRow("the folder chosen last gone, no download folder")
            << QStringLiteral("gone") << false << false << QStringLiteral("home");
    }
    void theFolderChooserStartsWhereAFolderIs() {
        QFETCH(QString, chosenBefore);
        QFETCH(bool, chosenStillThere);
        QFETCH(bool, downloadsThere);
        QFETCH(QString, start);
        // Trace of the row "the folder chosen last, gone": it makes local/gone, chooses it by
        // typing, deletes it and makes the download folder, so the download folder is expected.
        if (!chosenBefore.isEmpty()) {
            QDir().mkpath(at(chosenBefore));
            // Accepting the folder through a chooser is what has to make it the start of the next
            // chooser.
            chooseFolderByTyping(at(chosenBefore));
            if (!chosenStillThere)
                QVERIFY(QDir(at(chosenBefore)).removeRecursively());
        }
        // init deleted the download folder, so it exists only in rows that ask for it here.
        if (downloadsThere)
            QVERIFY(QDir().mkpath(downloadsFolder()));

        // Turns the expected start's name into a path: "chosen" gives the folder chosen before,
        // "downloads" the download location, and anything else the home folder.
        const QString expected = start == QLatin1String("chosen")      ? at(chosenBefore)
                                 : start == QLatin1String("downloads") ? downloadsFolder()
                                                                       : QDir::homePath();
        // Both sides go through QDir(...).absolutePath(), the form that startOfFolderChooser
        // returns.
        QCOMPARE(startOfFolderChooser(), QDir(expected).absolutePath());
    }

    // However the folder chooser is accepted, the next one (as after a restart) starts there.
    void anAcceptedFolderIsOfferedNextTime_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the button on a selected folder") << QStringLiteral("button");
        QTest::newRow("a typed folder and Return") << QStringLiteral("typed");
        QTest::newRow("opened by double-click, then the button") << QStringLiteral("opened");
    }
    void anAcceptedFolderIsOfferedNextTime() {
        QFETCH(QString, how);
        // The download folder exists here, so the chooser has a place to fall back to that is not
        // the folder chosen below.
        QVERIFY(QDir().mkpath(downloadsFolder()));
        const QString folder = at(QStringLiteral("sub"));
        {
            DialogFileChooser chooser;
            // The double optional tells "callback not yet run" (outer empty) apart from "run with
            // no folder" (inner empty), so a cancel cannot pass for a missing answer or the other
            // way round.
            std::optional<std::optional<QString>> answer;
            // The temporary folder is passed as the starting folder, and the dialog must open
            // there.
            chooser.chooseFolder(&window, QStringLiteral("Download"), QStringLiteral("Choose"),
                                 local.path(),
                                 [&](std::optional<QString> chosen) { answer = chosen; });
            QPointer<QFileDialog> dialog = shownDialog();
            QVERIFY(dialog);
            QCOMPARE(dialog->directory().absolutePath(), local.path());
            if (how == QLatin1String("button")) {
                // For the button, one click selects sub without entering it.
                clickRow(dialog, QStringLiteral("sub"));
            } else if (how == QLatin1String("opened")) {
                // A double-click enters sub. Finding deeper shows that sub's listing has been read
                // before the button, with nothing selected, accepts the folder being shown.
                doubleClickRow(dialog, QStringLiteral("sub"));
                QVERIFY(waitUntil([&] { return dialog->directory().absolutePath() == folder; }));
                QVERIFY(rowOf(dialog, QStringLiteral("deeper")).isValid());
            }
            if (how == QLatin1String("typed")) {
                typeIntoNameField(dialog, folder);
            } else {
                QPushButton* download = acceptButtonOf(dialog);
                QVERIFY(download);
                // The button may be disabled until the dialog has settled on a selection or
                // folder, so the click waits for it.
                QVERIFY(waitUntil([&] { return download->isEnabled(); }));
                QTest::mouseClick(download, Qt::LeftButton, {}, download->rect().center());
            }
            QVERIFY(waitUntil([&] { return answer.has_value(); }));
            QCOMPARE(*answer, std::optional<QString>(folder));
            QVERIFY(gone(dialog));
        }
        // A new chooser, with nothing but the accepted choice to go on, must start in sub.
        QCOMPARE(startOfFolderChooser(), folder);
    }
};

VORREL_TEST(FileChooserTest)
#include "FileChooserTest.moc"
