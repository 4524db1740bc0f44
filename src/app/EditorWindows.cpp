#include "EditorWindows.h"

#include "EditorWindow.h"

EditorWindows::EditorWindows(SFTPBrowser& browser, QObject* parent)
    : QObject(parent)
    , m_browser(browser) {}

EditorWindows::~EditorWindows() {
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
        window = editor;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* EditorWindows::windowFor(const RemoteFile& file) const {
    return m_windows.value(file).data();
}

bool EditorWindows::closeAll() {
    const auto windows = m_windows.values();
    for (const QPointer<QWidget>& window : windows) {
        if (window && !window->close())
            return false;
    }
    return true;
}

void EditorWindows::forget(QObject* window) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it.value().isNull() || it.value().data() == window)
            it = m_windows.erase(it);
        else
            ++it;
    }
}
