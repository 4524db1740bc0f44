#pragma once

#include "service/RemoteFile.h"

#include <QWidget>

class SFTPBrowser;
class TextFileEditorView;

// A top-level window showing one file's editor. Closing it with unsaved changes asks first.
class EditorWindow : public QWidget {
    Q_OBJECT

public:
    EditorWindow(const RemoteFile& file, SFTPBrowser& browser);

    TextFileEditorView* editor() const { return m_editor; }

signals:
    // The window closed and waits for its deletion.
    void closed();
    // A close was asked for and the user kept the window, or saving first failed.
    void closeCancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TextFileEditorView* m_editor;
};
