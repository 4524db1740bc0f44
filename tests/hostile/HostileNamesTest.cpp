#include "PaintedText.h"
#include "app/BrowserView.h"
#include "app/EditorWindows.h"
#include "app/FileChooser.h"
#include "app/FileListing.h"
#include "app/PathBar.h"
#include "browser/ListingSettings.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/FilePreviewPane.h"
#include "editor/TextFileEditorView.h"
#include "service/RemotePath.h"
#include "support/Await.h"
#include "support/BrowserEntries.h"
#include "support/BrowserWindowFixture.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "transfers/TransferQueueView.h"
#include "widgets/ElidedLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Names a server may hand out that break careless code: line breaks, quotes and backslashes,
// printf and QString::arg sequences, markup, Qt's own mnemonic and window-title marks, the
// longest name a file system takes, one word in two Unicode normal forms, emoji, a leading dash
// and spaces at the ends. Markup comes without closing tags, whose "/" no name can hold; Qt
// renders an opening tag alone all the same. Each is made on the server's disk, then listed, shown,
// renamed, downloaded, deleted and uploaded through the real window.

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// 255 bytes of UTF-8, the longest name ext4 and tmpfs take.
QString longestName(const char* head, QChar filler) {
    QString name = QLatin1String(head);
    while (name.toUtf8().size() + QString(filler).toUtf8().size() <= 255)
        name += filler;
    return name;
}

struct Hostile {
    const char* tag;
    QString name;
    // Another hostile name to rename it to, and back.
    QString renamedTo;
};

QVector<Hostile> hostileFiles() {
    return {
        {"line break", utf8("line\nbreak.txt"), utf8("two\nline\nbreaks.txt")},
        {"carriage return", utf8("carriage\rreturn.txt"), utf8("crlf\r\n.txt")},
        {"tab inside", utf8("tab\there.txt"), utf8("tabs\t\tthere.txt")},
        {"backslashes", utf8("back\\slash\\n.txt"), utf8("C:\\Windows\\path.txt")},
        {"quotes", utf8("it's a \"quoted\" `name`.txt"), utf8("'; rm -rf \"$HOME\"; '.txt")},
        {"format sequences", utf8("%s%n%d%x %1%2 %%.txt"), utf8("%99999999s %L1.txt")},
        {"bold markup", utf8("<b>bold<i>italic.txt"), utf8("<font color=red size=7>red.txt")},
        {"image markup", utf8("<img src=x>.txt"), utf8("<a href=x>link<br>.txt")},
        {"entities and mnemonics", utf8("&amp; &lt;b&gt; &Mnemonic.txt"), utf8("&&double&.txt")},
        {"window title mark", utf8("[*] modified.txt"), utf8("[*][*].txt")},
        {"255 bytes", longestName("long-", QChar(0x00FC)), longestName("LONG-", QChar(0x00F6))},
        {"café composed", utf8("caf\u00e9.txt"), utf8("CAF\u00c9 renamed.txt")},
        {"café decomposed", utf8("cafe\u0301.txt"), utf8("CAFE\u0301 renamed.txt")},
        {"emoji", utf8("\U0001F98A fox \U0001F469\u200D\U0001F469\u200D\U0001F467.txt"),
         utf8("\U0001F680\U0001F525.txt")},
        {"leading dash", utf8("-rf --help.txt"), utf8("--version")},
        {"spaces at the ends", utf8("  padded name  "), utf8("moved <b>x")},
    };
}

// Folders with names that menus and breadcrumbs take apart.
const QStringList hostileFolders{utf8("&Docs && <i>x"), utf8("tab\tand\nline")};

// A name as a one-line place (a table row, a header, a menu item, a breadcrumb) should show it:
// every character as written, line breaks and tabs drawn as spaces so the name stays on its line.
QString oneLine(QString name) {
    for (QChar& c : name) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return name;
}

// The line shown is the text, or the text cut in the middle with an ellipsis for lack of room.
bool showsAsWritten(const QString& shown, const QString& text) {
    if (shown == text)
        return true;
    const QString ellipsis = QStringLiteral("…");
    const int cut = shown.indexOf(ellipsis);
    return cut >= 0 && shown.count(ellipsis) == 1 && shown.size() < text.size() + 1 &&
           text.startsWith(shown.left(cut)) && text.endsWith(shown.mid(cut + 1)) &&
           shown.size() > 1;
}

// A name as the browser takes it when typed: spaces and tabs at the ends dropped.
QString typedName(QString name) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (!name.isEmpty() && blank(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && blank(name.back()))
        name.chop(1);
    return name;
}

// Text unique to each name, with no line break of its own.
QByteArray contentOf(const QString& name) {
    return "the bytes of " + name.toUtf8().toPercentEncoding() + "\n";
}

// Relative path → bytes (or a mark for a folder) of everything below a folder.
using Tree = QMap<QString, QByteArray>;
Tree tree(const QString& root) {
    Tree found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const bool folder = it.fileInfo().isDir();
        found.insert(QDir(root).relativeFilePath(path), folder || !file.open(QIODevice::ReadOnly)
                                                            ? QByteArray("<folder>")
                                                            : file.readAll());
    }
    return found;
}

// A file's bytes by a path of bytes; null when it cannot be read.
QByteArray readRaw(const QByteArray& path) {
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    QByteArray bytes(4096, Qt::Uninitialized);
    const ssize_t count = ::read(file, bytes.data(), std::size_t(bytes.size()));
    ::close(file);
    return count < 0 ? QByteArray() : bytes.left(int(count));
}

QByteArray readLocal(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The text lines one row of an item view paints.
QStringList paintedRow(QAbstractItemView* view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.font = view->font();
    PaintedText painted;
    QPainter painter(&painted);
    painter.translate(-option.rect.topLeft() + QPoint(0, 100));
    view->itemDelegate()->paint(&painter, option, index);
    painter.end();
    return painted.lines();
}

// Whether a window closed with WA_DeleteOnClose is gone; deletions left for later are done first.
template <typename T> bool gone(const QPointer<T>& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

QStringList paintedWidget(QWidget* widget) {
    PaintedText painted;
    widget->render(&painted);
    return painted.lines();
}

} // namespace

class HostileNamesTest : public QObject, BrowserWindowFixture {
    Q_OBJECT

    TestServer server;
    QTemporaryDir local;
    QString folder;
    int rounds = 0;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    void addRows() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("renamedTo");
        for (const Hostile& hostile : hostileFiles())
            QTest::newRow(hostile.tag) << hostile.name << hostile.renamedTo;
    }

    // Opens the rename prompt of an entry the way the "r" key does.
    QDialog* renamePrompt(const RemoteFile& file) {
        view->listing()->click(file.path, Qt::NoModifier);
        if (!view->listing()->handleKey(Qt::Key_R, Qt::NoModifier, QStringLiteral("r")))
            return nullptr;
        const auto dialogs =
            view->listing()->findChildren<QDialog*>(QStringLiteral("renameDialog"));
        for (QDialog* dialog : dialogs) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Types a new name into the prompt and presses Rename.
    bool renameThroughPrompt(const QString& from, const QString& to) {
        const std::optional<RemoteFile> file = entryNamed(*browser, from);
        QDialog* dialog = file ? renamePrompt(*file) : nullptr;
        if (!dialog)
            return false;
        dialog->findChild<QLineEdit*>(QStringLiteral("renameField"))->setText(to);
        dialog->findChild<QDialogButtonBox*>()->buttons().first()->click();
        return true;
    }

    bool settled() const {
        return !browser->isBusy() && browser->transfers().activeCount() == 0 &&
               !browser->transfers().isRunning();
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        for (const Hostile& hostile : hostileFiles()) {
            QVERIFY(!hostile.name.contains(QLatin1Char('/')));
            QVERIFY(!hostile.renamedTo.contains(QLatin1Char('/')));
            QVERIFY(hostile.name.toUtf8().size() <= 255);
            QVERIFY(hostile.renamedTo.toUtf8().size() <= 255);
        }
        QCOMPARE(longestName("long-", QChar(0x00FC)).toUtf8().size(), 255);
    }

    void init() {
        folder = server.freshFolder(QStringLiteral("hostile"));
        for (const Hostile& hostile : hostileFiles())
            server.writeFile(at(hostile.name), contentOf(hostile.name));
        for (const QString& name : hostileFolders)
            server.makeFolder(at(name));
        // The file system keeps every name apart, the two forms of "café" included.
        QCOMPARE(tree(folder).size(), hostileFiles().size() + hostileFolders.size());

        connectBrowser(server, folder);
        QCOMPARE(browser->currentPath(), folder);
        QVERIFY(showWindow());
    }

    void cleanup() { closeWindow(); }

    void everyNameIsListedOnceAndInOrder_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden);
    }
    void everyNameIsListedOnceAndInOrder() {
        QFETCH(QLocale, locale);
        const QLocale previous;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        await(browser->refresh());

        QStringList expected = hostileFolders;
        for (const Hostile& hostile : hostileFiles())
            expected << hostile.name;
        QStringList names;
        QHash<QString, int> listedAt;
        for (const RemoteFile& file : browser->entries()) {
            names << file.name;
            listedAt.insert(file.path, int(listedAt.size()));
            QCOMPARE(file.path, at(file.name));
        }
        expected.sort();
        names.sort();
        QCOMPARE(names, expected);

        for (const bool ascending : {true, false}) {
            browser->setSortAscending(ascending);
            const QVector<RemoteFile>& shown = browser->visibleEntries();
            QCOMPARE(shown.size(), expected.size());
            for (int i = 0; i + 1 < shown.size(); ++i) {
                const RemoteFile& a = shown[i];
                const RemoteFile& b = shown[i + 1];
                const QString pair = a.name + QStringLiteral(" | ") + b.name;
                if (a.isDirectory != b.isDirectory) {
                    QVERIFY2(a.isDirectory, qPrintable(pair));
                    continue;
                }
                const int order = compareEntries(a, b, FileSortField::name);
                QVERIFY2(ascending ? order <= 0 : order >= 0, qPrintable(pair));
                // Names that compare the same keep the order they were listed in.
                if (order == 0)
                    QVERIFY2(listedAt.value(a.path) < listedAt.value(b.path), qPrintable(pair));
            }
            // The table shows that order, row for row.
            QAbstractItemModel* model = view->listing()->listView()->model();
            QCOMPARE(model->rowCount(), shown.size());
            for (int row = 0; row < shown.size(); ++row)
                QCOMPARE(model->index(row, 0).data().toString(), shown[row].name);
        }
        browser->setSortAscending(true);

        // A filter in either form of "café" finds both files.
        for (const char* filter : {"caf\u00e9", "cafe\u0301", "CAF\u00c9"}) {
            browser->setFilterText(utf8(filter));
            QStringList found;
            for (const RemoteFile& file : browser->visibleEntries())
                found << file.name;
            QStringList both{utf8("caf\u00e9.txt"), utf8("cafe\u0301.txt")};
            found.sort();
            both.sort();
            QCOMPARE(found, both);
        }
        browser->setFilterText(QString());
    }

    void everyNameShowsAsWritten_data() { addRows(); }
    void everyNameShowsAsWritten() {
        QFETCH(QString, name);
        const std::optional<RemoteFile> file = entryNamed(*browser, name);
        QVERIFY(file);
        QCOMPARE(file->path, at(name));
        QVERIFY(!file->isDirectory);

        // The table row: its data and what its delegate paints, the name on one line above the
        // subtitle.
        QListView* list = view->listing()->listView();
        const int row = browser->visibleRow(file->path);
        QVERIFY(row >= 0);
        const QModelIndex index = list->model()->index(row, 0);
        QCOMPARE(index.data().toString(), name);
        // A tooltip, should the row get one, is taken for markup when it looks like markup.
        const QString tip = index.data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.isEmpty() || shownText(tip, Qt::AutoText) == tip, qPrintable(tip));
        const QStringList rowLines = paintedRow(list, index);
        QCOMPARE(rowLines.size(), 2);
        QVERIFY2(showsAsWritten(rowLines.first(), oneLine(name)), qPrintable(rowLines.first()));

        // The rename prompt quotes the name and offers it for editing as it is.
        QPointer<QDialog> prompt = renamePrompt(*file);
        QVERIFY(prompt);
        QCOMPARE(shownText(prompt->findChild<QLabel*>()),
                 QStringLiteral("Enter a new name for “") + name + QStringLiteral("”."));
        QCOMPARE(prompt->findChild<QLineEdit*>(QStringLiteral("renameField"))->text(), name);
        prompt->reject();
        QVERIFY(waitUntil([&] { return gone(prompt); }));

        // The delete confirmation, its title bar included.
        view->listing()->confirmDelete({*file});
        QPointer<QMessageBox> box =
            view->listing()->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QString question = QStringLiteral("Delete “") + name + QStringLiteral("”?");
        QCOMPARE(shownText(box->text(), box->textFormat()), question);
        QCOMPARE(shownTitle(box), question);
        box->escapeButton()->click();
        QVERIFY(waitUntil([&] { return gone(box); }));

        // The preview pane's header.
        view->listing()->click(file->path, Qt::NoModifier);
        FilePreviewPane* pane = view->previewPane();
        QVERIFY(waitUntil([&] {
            return pane->currentPage() == pane->readyView() && pane->headerName() == name;
        }));
        const QStringList header =
            paintedWidget(pane->findChild<ElidedLabel*>(QStringLiteral("previewName")));
        QCOMPARE(header.size(), 1);
        QVERIFY2(showsAsWritten(header.first(), oneLine(name)), qPrintable(header.first()));

        // An editor window: its title bar, its header, and the text it read.
        {
            EditorWindows editors(*browser);
            QWidget* window = editors.open(*file);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(shownTitle(window), name + QStringLiteral(" — ") + file->path);
            auto* content = window->findChild<TextFileEditorView*>();
            QVERIFY(waitUntil([&] {
                return content->model().phase().kind == FileEditorModel::Phase::Kind::editing;
            }));
            QCOMPARE(content->codeView()->toPlainText(), QString::fromUtf8(contentOf(name)));
            const QStringList editorName =
                paintedWidget(window->findChild<ElidedLabel*>(QStringLiteral("editorName")));
            QCOMPARE(editorName.size(), 1);
            QVERIFY2(showsAsWritten(editorName.first(), oneLine(name)),
                     qPrintable(editorName.first()));
        }

        // The download chooser names the file in its title bar.
        chooser->folder.reset();
        view->download(*file);
        QCOMPARE(chooser->lastMessage,
                 QStringLiteral("Choose where to save “") + name + QStringLiteral("”"));
        DialogFileChooser desktop;
        desktop.chooseFolder(view.get(), chooser->lastPrompt, chooser->lastMessage, local.path(),
                             [](std::optional<QString>) {});
        QPointer<QFileDialog> dialog = view->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(shownTitle(dialog), chooser->lastMessage);
        dialog->reject();
        QVERIFY(waitUntil([&] { return gone(dialog); }));
        QVERIFY(browser->transfers().transfers().isEmpty());
    }

    void everyNameIsRenamedDownloadedDeletedAndUploaded_data() { addRows(); }
    void everyNameIsRenamedDownloadedDeletedAndUploaded() {
        QFETCH(QString, name);
        QFETCH(QString, renamedTo);
        const QByteArray content = contentOf(name);
        Tree expected = tree(folder);

        // Pressing Rename without an edit leaves the file alone, unless the name has spaces at
        // its ends: typed names lose those, so the file takes the trimmed name.
        const QString kept = typedName(name);
        QVERIFY(renameThroughPrompt(name, name));
        expected.insert(kept, expected.take(name));
        QVERIFY(waitUntil(
            [&] { return tree(folder) == expected && entryNamed(*browser, kept) && settled(); }));

        // Renamed to another hostile name and back, through the prompt.
        QVERIFY(renameThroughPrompt(kept, renamedTo));
        expected.insert(renamedTo, expected.take(kept));
        QVERIFY(
            waitUntil([&] { return tree(folder) == expected && entryNamed(*browser, renamedTo); }));
        QVERIFY(waitUntil([&] { return settled(); }));
        QVERIFY(renameThroughPrompt(renamedTo, kept));
        expected.insert(kept, expected.take(renamedTo));
        QVERIFY(waitUntil(
            [&] { return tree(folder) == expected && entryNamed(*browser, kept) && settled(); }));
        QCOMPARE(expected.value(kept), content);

        // Downloaded under exactly its name, byte for byte.
        const QString downloads = local.filePath(QStringLiteral("down-%1").arg(++rounds));
        QVERIFY(QDir().mkpath(downloads));
        chooser->folder = downloads;
        view->download(*entryNamed(*browser, kept));
        QVERIFY(
            waitUntil([&] { return !browser->transfers().transfers().isEmpty() && settled(); }));
        Transfer* download = browser->transfers().transfers().last();
        QCOMPARE(download->state(), Transfer::State::completed);
        QCOMPARE(download->name(), kept);
        QCOMPARE(QDir(downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot),
                 QStringList{kept});
        QCOMPARE(readLocal(downloads + QLatin1Char('/') + kept), content);

        // Its row in the transfers panel names it on one line.
        auto* queue = view->findChild<TransferQueueView*>();
        QVERIFY(queue);
        const QStringList transferLines =
            paintedRow(queue->listView(), queue->listView()->model()->index(0, 0));
        QVERIFY(!transferLines.isEmpty());
        QVERIFY2(showsAsWritten(transferLines.first(), oneLine(kept)),
                 qPrintable(transferLines.first()));

        // Deleting it removes it and nothing else: the other form of "café" stays.
        view->listing()->confirmDelete({*entryNamed(*browser, kept)});
        auto* box = view->listing()->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        QVERIFY(box);
        box->defaultButton()->click();
        expected.remove(kept);
        QVERIFY(waitUntil(
            [&] { return tree(folder) == expected && !entryNamed(*browser, kept) && settled(); }));

        // A local file of that name goes up under exactly its name, byte for byte.
        const QString uploads = local.filePath(QStringLiteral("up-%1").arg(rounds));
        QVERIFY(QDir().mkpath(uploads));
        const QString source = uploads + QLatin1Char('/') + kept;
        const QByteArray uploaded = "uploaded: " + content + QByteArray(70000, '\x7f');
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(uploaded), qint64(uploaded.size()));
        file.close();
        chooser->files = QStringList{source};
        view->upload();
        expected.insert(kept, uploaded);
        QVERIFY(waitUntil(
            [&] { return tree(folder) == expected && entryNamed(*browser, kept) && settled(); }));
        QCOMPARE(browser->transfers().transfers().last()->state(), Transfer::State::completed);
        QCOMPARE(browser->transfers().transfers().last()->name(), kept);
    }

    // A name on the server is bytes and need not be UTF-8. Such an entry is listed apart from
    // the one really named with U+FFFD, shows like it, and every request about it names the very
    // bytes: it opens, saves, downloads, renames and deletes.
    void namesThatAreNotUtf8() {
        const QByteArray base = QFile::encodeName(folder) + '/';
        const QByteArray latin1 = base + "caf\xE9.txt";
        const QByteArray replacement = base + "caf\xEF\xBF\xBD.txt";
        server.writeFile(latin1, "latin-1\n");
        server.writeFile(replacement, "really!\n");
        const QDateTime sameTime = QDateTime::currentDateTimeUtc().addDays(-1);
        for (const QByteArray& path : {latin1, replacement}) {
            const timespec times[2] = {{sameTime.toSecsSinceEpoch(), 0},
                                       {sameTime.toSecsSinceEpoch(), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        const QByteArray oddFolderPath = base + "dir\xFF";
        server.makeFolder(at(QStringLiteral("folder")));
        QCOMPARE(::rename(QFile::encodeName(at(QStringLiteral("folder"))).constData(),
                          oddFolderPath.constData()),
                 0);
        server.writeFile(base + "dir\xFF/inside.txt", "inside\n");
        await(browser->refresh());

        const QString readable = QStringLiteral("caf\uFFFD.txt");
        std::optional<RemoteFile> odd;
        std::optional<RemoteFile> real;
        std::optional<RemoteFile> oddFolder;
        for (const RemoteFile& file : browser->entries()) {
            if (RemotePath::toWire(file.path) == latin1)
                odd = file;
            else if (RemotePath::toWire(file.path) == replacement)
                real = file;
            else if (RemotePath::toWire(file.path) == oddFolderPath)
                oddFolder = file;
        }
        QVERIFY(odd && real && oddFolder);
        QVERIFY(odd->path != real->path);
        QCOMPARE(real->name, readable);
        QVERIFY(oddFolder->isDirectory);

        // The row shows U+FFFD where the byte is: it looks exactly like the row of the file
        // really named so.
        QListView* list = view->listing()->listView();
        const auto rowImage = [&](const RemoteFile& file) {
            const QModelIndex index = list->model()->index(browser->visibleRow(file.path), 0);
            list->scrollTo(index);
            return list->viewport()->grab(list->visualRect(index)).toImage();
        };
        QCOMPARE(rowImage(*odd), rowImage(*real));

        // Opened, edited and saved in the editor.
        TextFileEditorView editor(*odd, browser.get());
        editor.show();
        QVERIFY(waitUntil(
            [&] { return editor.model().phase().kind == FileEditorModel::Phase::Kind::editing; }));
        QCOMPARE(editor.codeView()->toPlainText(), QStringLiteral("latin-1\n"));
        QTest::keyClicks(editor.codeView(), QStringLiteral("edited "));
        QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !editor.model().hasUnsavedChanges(); }));
        QCOMPARE(readRaw(latin1), QByteArray("edited latin-1\n"));
        QCOMPARE(readRaw(replacement), QByteArray("really!\n"));

        // Downloaded under the name as shown.
        const QString downloads = local.filePath(QStringLiteral("not-utf8"));
        QVERIFY(QDir().mkpath(downloads));
        chooser->folder = downloads;
        view->download(*odd);
        QVERIFY(
            waitUntil([&] { return !browser->transfers().transfers().isEmpty() && settled(); }));
        QCOMPARE(browser->transfers().transfers().last()->state(), Transfer::State::completed);
        QCOMPARE(readLocal(downloads + QLatin1Char('/') + readable),
                 QByteArray("edited latin-1\n"));

        // Renamed through the prompt, and the folder deleted with what it holds; the file really
        // named with U+FFFD stays as it was.
        QVERIFY(renameThroughPrompt(odd->name, QStringLiteral("renamed.txt")));
        QVERIFY(waitUntil(
            [&] { return entryNamed(*browser, QStringLiteral("renamed.txt")) && settled(); }));
        QCOMPARE(server.readFile(at(QStringLiteral("renamed.txt"))),
                 QByteArray("edited latin-1\n"));
        QVERIFY(readRaw(latin1).isNull());
        view->listing()->confirmDelete({*oddFolder});
        auto* box = view->listing()->findChild<QMessageBox*>(QStringLiteral("deleteConfirmation"));
        QVERIFY(box);
        box->defaultButton()->click();
        QVERIFY(waitUntil([&] { return !entryNamed(*browser, oddFolder->name) && settled(); }));
        struct stat info {};
        QCOMPARE(::lstat(oddFolderPath.constData(), &info), -1);
        QCOMPARE(readRaw(replacement), QByteArray("really!\n"));
    }

    void folderNamesInMenusAndBreadcrumbs_data() {
        QTest::addColumn<QString>("folderName");
        QTest::newRow("mnemonics and markup") << hostileFolders[0];
        QTest::newRow("tab and line break") << hostileFolders[1];
    }
    void folderNamesInMenusAndBreadcrumbs() {
        QFETCH(QString, folderName);
        const QString moved = hostileFiles().first().name;

        // "Move to…" names the folder as it is written.
        std::unique_ptr<QMenu> menu(view->listing()->contextMenu(at(moved)));
        QMenu* moveTo = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->menu())
                moveTo = action->menu();
        }
        QVERIFY(moveTo);
        QStringList shown;
        QAction* into = nullptr;
        for (QAction* action : moveTo->actions()) {
            shown << shownMenuText(action->text());
            if (shownMenuText(action->text()) == oneLine(folderName))
                into = action;
        }
        QVERIFY2(into, qPrintable(shown.join(QStringLiteral(" | "))));
        into->trigger();
        QVERIFY(waitUntil(
            [&] { return QFileInfo::exists(at(folderName + QLatin1Char('/') + moved)); }));
        QVERIFY(waitUntil([&] { return settled() && !entryNamed(*browser, moved); }));

        // Inside it, the last breadcrumb shows its name on one line.
        await(browser->navigate(at(folderName)));
        QVERIFY(entryNamed(*browser, moved));
        auto* bar = view->findChild<PathBar*>();
        QVERIFY(bar);
        QLabel* crumb = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->text() == folderName || label->text() == oneLine(folderName))
                crumb = label;
        }
        QVERIFY(crumb);
        QCOMPARE(shownText(crumb), oneLine(folderName));
        const QStringList crumbLines = paintedWidget(crumb);
        QCOMPARE(crumbLines, QStringList{oneLine(folderName)});
    }
};

VORREL_TEST(HostileNamesTest)
#include "HostileNamesTest.moc"
