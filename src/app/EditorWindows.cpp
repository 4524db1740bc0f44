/*
 * Keeps a hash from file value to a guarded window pointer. open() looks a window up, or makes,
 * wires and places one, then shows and raises it. follow() moves an entry to the file's new value
 * on entryUpdated. forget() drops entries on close or destruction, and closeAll() asks each window
 * in turn.
 */
#include "app/EditorWindows.h"

#include "app/EditorWindow.h"
#include "app/WindowPlacement.h"
#include "browser/SFTPBrowser.h"

#include <QGuiApplication>
#include <QScreen>

EditorWindows::EditorWindows(SFTPBrowser& browser, QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
    , m_mainWindow(mainWindow) {
    connect(&browser, &SFTPBrowser::entryUpdated, this, &EditorWindows::follow);
}

EditorWindows::~EditorWindows() {
    // Copies and clears first, because each deletion emits destroyed into forget(), which would
    // otherwise erase from the hash being walked.
    const auto windows = m_windows;
    m_windows.clear();
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

QWidget* EditorWindows::open(const RemoteFile& file) {
    QWidget* window = windowFor(file);
    if (!window) {
        auto* editor = new EditorWindow(file, m_browser);
        // A closed window only waits for its deletion; opening its file again makes a new one.
        connect(editor, &EditorWindow::closed, this, [this, editor] {
            forget(editor);
            emit windowClosed();
        });
        connect(editor, &QObject::destroyed, this, &EditorWindows::forget);
        connect(editor, &EditorWindow::closeCancelled, this, &EditorWindows::closeCancelled);
        m_windows.insert(file, editor);
        place(editor);
        window = editor;
    }
    // Clears only the minimized flag, keeping a maximized or full-screen state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* EditorWindows::windowFor(const RemoteFile& file) const {
    return m_windows.value(file).data();
}

void EditorWindows::place(QWidget* window) const {
    const QScreen* screen =
        m_mainWindow ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = WindowPlacement::usableArea(*screen);
    // Centres on the main window while it is shown, else on the screen's usable area.
    const QPoint centre = m_mainWindow && m_mainWindow->isVisible()
                              ? m_mainWindow->geometry().center()
                              : area.center();
    window->setGeometry(WindowPlacement::placed(window->sizeHint(), area, centre));
}

void EditorWindows::follow(const RemoteFile& before, const RemoteFile& after) {
    // The window holds what was saved, which is what the new value lists.
    if (m_windows.contains(before) && !m_windows.contains(after))
        m_windows.insert(after, m_windows.take(before));
}

bool EditorWindows::closeAll() {
    // Walks a copy, since close() can reach forget() through closed and erase entries.
    const auto windows = m_windows.values();
    for (const QPointer<QWidget>& window : windows) {
        if (window && !window->close())
            return false;
    }
    return true;
}

void EditorWindows::forget(QObject* window) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // Also drops entries whose window is already gone, whichever window is named.
        if (it.value().isNull() || it.value().data() == window)
            it = m_windows.erase(it);
        else
            ++it;
    }
}
