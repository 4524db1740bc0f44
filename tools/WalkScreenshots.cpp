// Pictures of the whole screen while the real application is driven as a person drives it, under
// a real X server with a window manager (scripts/screenshots starts both): the first window at its
// first size, the table focused after connecting, the filter typed into, an empty folder with the
// drop frame, the unsaved-changes question and an editor window placed on the screen.

#include "Screenshots.h"
#include "app/BrowserView.h"
#include "app/ContentView.h"
#include "app/EditorWindows.h"
#include "app/FileListing.h"
#include "app/VorrelApp.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/TextFileEditorView.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "support/Await.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// Set once in main from the first argument and read by every call to shoot.
QString folderOut;
// Counts the pictures, so their names sort in the order taken.
int shots = 0;

// The whole screen, window manager's frames and all.
void shoot(const QString& name) {
    Screenshots::settle(500);
    // The counter is padded to two digits with zeros: the third picture of the filter is
    // walk-03-filter-typed.png.
    const QString path = QStringLiteral("%1/walk-%2-%3.png")
                             .arg(folderOut)
                             .arg(++shots, 2, 10, QLatin1Char('0'))
                             .arg(name);
    // Window 0 grabs the whole screen; a picture that cannot be saved stops the run.
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path))
        qFatal("cannot save %s", qPrintable(path));
    qInfo("%s", qPrintable(path));
}

// Checks the condition before each wait, so one already true returns at once; otherwise events are
// processed in 20 ms slices, and after 30000 ms the run stops, naming what was awaited.
template <typename Condition> void waitFor(Condition condition, const char* what) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 30000)
            qFatal("waited in vain for %s", what);
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void click(QWidget* widget, QPoint at = {}) {
    // A null point means the widget's centre, so a click asked for at 0,0 also lands in the
    // centre.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// Finds the line edit by object name, clicks it for focus, and selects all with Ctrl+A so the
// typed text replaces what was there.
void typeInto(QWidget* form, const char* field, const QString& text) {
    auto* edit = form->findChild<QLineEdit*>(QLatin1String(field));
    click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

void doubleClickRow(FileListing& listing, const QString& path, SFTPBrowser& browser) {
    QListView* list = listing.listView();
    // The browser's visible row for the path is used as the row in the view's model.
    const QModelIndex index = list->model()->index(browser.visibleRow(path), 0);
    // Scrolled into view first, so the row's visual rectangle lies in the viewport when its centre
    // is double-clicked.
    list->scrollTo(index);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    Screenshots::usePrivateHome(home);
    // Data files go under the private home as well, next to the config folder set above.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QApplication::setOrganizationName(QStringLiteral("Lumet"));
    Screenshots::useFixedLook();
    folderOut = app.arguments().value(1, QDir::currentPath());
    // The output folder and its parents are created, since shoot stops the run when it cannot
    // save.
    QDir().mkpath(folderOut);

    TestServer server;
    Screenshots::startServer(server);
    const QString remote = server.freshFolder(QStringLiteral("walk"));
    // The empty folder is needed for the drop-frame picture, and notes.txt is the file edited
    // later.
    server.makeFolder(remote + QStringLiteral("/empty"));
    server.makeFolder(remote + QStringLiteral("/src"));
    server.writeFile(remote + QStringLiteral("/notes.txt"), "Things to do\n- ship it\n");
    server.writeFile(remote + QStringLiteral("/deploy.sh"), "#!/bin/sh\necho deploy\n");
    server.writeFile(remote + QStringLiteral("/README.md"), "# Walk\n");

    VorrelApp vorrel;
    QMainWindow& window = vorrel.mainWindow();
    window.show();
    // Waits until the window is visible and exposed, so the first grab finds it drawn.
    waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }, "the window");
    shoot(QStringLiteral("first-window"));

    // A new connection typed into the form.
    ServerFormView* form = vorrel.contentView().launcher()->form();
    typeInto(form, "host", server.host());
    typeInto(form, "port", QString::number(server.port()));
    typeInto(form, "username", TestServer::userName());
    typeInto(form, "password", TestServer::password());
    click(form->findChild<QPushButton*>(QStringLiteral("connect")));
    SFTPBrowser& browser = vorrel.browser();
    // Both the browser view and the connection must exist before the view is taken from the
    // content view.
    waitFor([&] { return vorrel.contentView().browserView() && browser.isConnected(); },
            "the connection");
    BrowserView& view = *vorrel.contentView().browserView();
    await(browser.navigate(remote));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    shoot(QStringLiteral("table-focused"));

    auto* capsule = view.findChild<QWidget*>(QStringLiteral("filterField"));
    // Clicked 10 pixels in from the left and halfway down, not at the centre.
    click(capsule, QPoint(10, capsule->height() / 2));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("no"));
    shoot(QStringLiteral("filter-typed"));
    // Escape goes to the filter field, which still has focus from the click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // A local file dragged over an empty folder, as the window system hands it to the window.
    await(browser.navigate(remote + QStringLiteral("/empty")));
    QTemporaryDir local;
    QFile dragged(local.filePath(QStringLiteral("photo.jpg")));
    dragged.open(QIODevice::WriteOnly);
    dragged.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dragged.fileName())});
    QListView* table = view.listing()->listView();
    // The table's centre in window coordinates, since the event goes to the window's QWindow and
    // Qt passes it on to the widget under that point.
    const QPoint point = table->mapTo(&window, table->rect().center());
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &enter);
    shoot(QStringLiteral("empty-folder-drop-frame"));
    // The leave event ends the drag before the next navigation.
    QDragLeaveEvent leave;
    QApplication::sendEvent(window.windowHandle(), &leave);

    // An edit left unsaved, and the window closed from its frame.
    await(browser.navigate(remote));
    doubleClickRow(*view.listing(), remote + QStringLiteral("/notes.txt"), browser);
    waitFor([&] { return vorrel.editorWindows().count() == 1; }, "the editor window");
    QWidget* editorWindow = vorrel.editorWindows().windowFor(*std::find_if(
        browser.entries().begin(), browser.entries().end(),
        [](const RemoteFile& file) { return file.name == QLatin1String("notes.txt"); }));
    auto* editor = editorWindow->findChild<TextFileEditorView*>();
    // Waits for the editing phase, so the text is loaded before anything is typed.
    waitFor([&] { return editor->model().phase().kind == FileEditorModel::Phase::Kind::editing; },
            "the text");
    // With the cursor at the end, the typed line follows "- ship it".
    editor->codeView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->codeView(), QStringLiteral("- take pictures"));
    QTest::keyClick(editor->codeView(), Qt::Key_Return);
    shoot(QStringLiteral("editor-window"));
    // Closing with an unsaved edit shows the question; the wait holds until it is visible.
    editorWindow->close();
    waitFor([&] { return editor->closeQuestion() && editor->closeQuestion()->isVisible(); },
            "the question");
    shoot(QStringLiteral("unsaved-question"));
    // Discard drops the edit, and the event loop turns 300 ms more before main returns.
    click(editor->closeQuestion()->button(QMessageBox::Discard));
    Screenshots::settle(300);
    return 0;
}
