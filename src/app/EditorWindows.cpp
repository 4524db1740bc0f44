#include "EditorWindows.h"

#include "LiteralText.h"
#include "editor/TextFileEditorView.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// "name — /path": the path tells apart windows of equal names.
QString windowTitle(const RemoteFile& file) {
    return LiteralText::windowTitle(file.name + QStringLiteral(" — ") + file.path);
}

} // namespace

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
        window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("editorWindow"));
        window->setWindowTitle(windowTitle(file));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TextFileEditorView(file, &m_browser, window));
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &EditorWindows::forget);
        m_windows.insert(file, window);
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

bool EditorWindows::eventFilter(QObject* watched, QEvent* event) {
    // A closed window only waits for its deletion; opening its file again makes a new one.
    if (event->type() == QEvent::Close)
        forget(watched);
    return QObject::eventFilter(watched, event);
}

void EditorWindows::forget(QObject* window) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it.value().isNull() || it.value().data() == window)
            it = m_windows.erase(it);
        else
            ++it;
    }
}
