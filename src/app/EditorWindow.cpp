/*
 * A window that deletes itself on close, around one TextFileEditorView. The editor's closeApproved
 * closes the window and its closeCancelled is passed on. closeEvent() asks the editor's mayClose()
 * before accepting.
 */
#include "EditorWindow.h"

#include "editor/TextFileEditorView.h"
#include "widgets/LiteralText.h"

#include <QCloseEvent>
#include <QVBoxLayout>

EditorWindow::EditorWindow(const RemoteFile& file, SFTPBrowser& browser)
    : m_editor(new TextFileEditorView(file, &browser, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("editorWindow"));
    // "name — /path": the path tells apart windows of equal names.
    setWindowTitle(LiteralText::windowTitle(file.name + QStringLiteral(" — ") + file.path));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    connect(m_editor, &TextFileEditorView::closeApproved, this, &QWidget::close);
    connect(m_editor, &TextFileEditorView::closeCancelled, this, &EditorWindow::closeCancelled);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // A refused close is ignored here; the editor's later closeApproved is connected to close(),
    // which comes back through this method.
    if (!m_editor->mayClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}
