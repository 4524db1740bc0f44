#include "app/EditorWindows.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/TextFileEditorView.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

TextFileEditorView* editorIn(QWidget* window) {
    return window->findChild<TextFileEditorView*>();
}

} // namespace

class EditorWindowsTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPBrowser browser;
    QString folder;
    std::unique_ptr<EditorWindows> windows;

    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    RemoteFile listed(const QString& name) {
        await(browser.refresh());
        for (const RemoteFile& entry : browser.entries()) {
            if (entry.name == name)
                return entry;
        }
        qFatal("not listed");
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        folder = server.freshFolder(QStringLiteral("editor-windows"));
        for (const char* name : {"a.txt", "b.txt", "odd [*] name.txt"})
            server.writeFile(at(QLatin1String(name)), name);
        server.fillLogin(browser);
        await(browser.connect(folder));
        QVERIFY(browser.isConnected());
    }

    void init() { windows = std::make_unique<EditorWindows>(browser); }
    void cleanup() { windows.reset(); }

    void oneWindowPerFileValue() {
        const RemoteFile a = listed(QStringLiteral("a.txt"));
        const RemoteFile b = listed(QStringLiteral("b.txt"));
        QWidget* first = windows->open(a);
        QVERIFY(QTest::qWaitForWindowActive(first));
        QCOMPARE(windows->count(), 1);
        QCOMPARE(windows->windowFor(a), first);
        TextFileEditorView* editor = editorIn(first);
        QCOMPARE(editor->model().file(), a);
        QVERIFY(waitUntil(
            [&] { return editor->codeView()->toPlainText() == QStringLiteral("a.txt"); }));

        QWidget* second = windows->open(b);
        QVERIFY(second != first);
        QCOMPARE(windows->count(), 2);
        QVERIFY(QTest::qWaitForWindowActive(second));

        // An equal value, listed again, brings the first window back instead of a third.
        QCOMPARE(windows->open(listed(QStringLiteral("a.txt"))), first);
        QCOMPARE(windows->count(), 2);
        QVERIFY(QTest::qWaitForWindowActive(first));
        QCOMPARE(editorIn(first), editor);

        // Another value of the same path (a later listing with another size) is another window.
        RemoteFile grown = a;
        grown.size = *a.size + 1;
        QWidget* third = windows->open(grown);
        QVERIFY(third != first);
        QCOMPARE(windows->count(), 3);
    }

    void closingDeletesAndForgets() {
        const RemoteFile a = listed(QStringLiteral("a.txt"));
        QPointer<QWidget> window = windows->open(a);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TextFileEditorView* editor = editorIn(window);
        QVERIFY(waitUntil(
            [&] { return editor->model().phase().kind != FileEditorModel::Phase::Kind::loading; }));
        // Unsaved changes do not hold the window.
        editor->model().setText(QStringLiteral("changed"));
        QVERIFY(editor->model().hasUnsavedChanges());

        QVERIFY(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(windows->count(), 0);
        QCOMPARE(windows->windowFor(a), nullptr);
        QCOMPARE(server.readFile(at(QStringLiteral("a.txt"))), QByteArray("a.txt"));

        QWidget* again = windows->open(a);
        QVERIFY(again);
        QCOMPARE(windows->count(), 1);
        QVERIFY(waitUntil(
            [&] { return editorIn(again)->codeView()->toPlainText() == QStringLiteral("a.txt"); }));
    }

    void theTitleNamesTheFileAndItsPath_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("a.txt");
        // Qt would take "[*]" for its modified-state placeholder and drop it.
        QTest::newRow("placeholder in the name") << QStringLiteral("odd [*] name.txt");
    }
    void theTitleNamesTheFileAndItsPath() {
        QFETCH(QString, name);
        QWidget* window = windows->open(listed(name));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowHandle()->title(), name + QStringLiteral(" — ") + at(name));
    }
};

VORREL_TEST(EditorWindowsTest)
#include "EditorWindowsTest.moc"
