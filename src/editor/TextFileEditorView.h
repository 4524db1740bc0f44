#pragma once

#include "service/RemoteFile.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

class CodeTextEditor;
class ContentUnavailableView;
class ElidedLabel;
class FileEditorModel;
class QLabel;
class QPushButton;
class QStackedWidget;
class SFTPBrowser;

// The content of an editor window: a header naming the file, the code view (or why there is
// none), and a footer with the save state and the Revert and Save buttons. Owns the window's
// editor model and loads the file the first time it is shown.
class TextFileEditorView : public QWidget {
    Q_OBJECT

public:
    TextFileEditorView(const RemoteFile& file, SFTPBrowser* browser, QWidget* parent = nullptr);
    ~TextFileEditorView() override;

    FileEditorModel& model() const { return *m_model; }

    // The parts that tests and screenshots look at.
    QWidget* currentPage() const;
    QWidget* loadingView() const { return m_loading; }
    ContentUnavailableView* unavailableView() const { return m_unavailable; }
    CodeTextEditor* codeView() const { return m_codeView; }
    QPushButton* revertButton() const { return m_revert; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* unsavedDot() const { return m_dot; }
    QWidget* readOnlyBadge() const { return m_readOnly; }
    QString headerName() const;
    QString headerPath() const;
    // The save error or "Saving…" as the footer shows it; empty when it shows neither.
    QString footerMessage() const;

    QSize sizeHint() const override;

    // Whether the window may close now. With unsaved changes it first asks whether to save them,
    // window-modal, and answers later through closeApproved() (saved, or not to be saved) or
    // closeCancelled() (kept open, or the save failed).
    bool mayClose();
    // The question mayClose() asked, while it is open.
    QMessageBox* closeQuestion() const { return m_closeQuestion; }

signals:
    void closeApproved();
    void closeCancelled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    void updatePhase();
    void updateText();
    // The code view once its text is in, "Loading…" until then.
    void showCodeWhenLoaded();
    void updateFooter();
    void documentEdited(int position, int removed, const QString& inserted);
    void askToSave();
    void savingChanged();

    std::unique_ptr<FileEditorModel> m_model;
    bool m_loadStarted = false;
    // The model's text the code view shows, so that the model's echo of an edit is not written
    // back.
    QString m_shownText;
    bool m_applyingEdit = false;
    QPointer<QMessageBox> m_closeQuestion;
    bool m_closeApproved = false;
    bool m_closeAfterSave = false;

    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_path = nullptr;
    QWidget* m_dot = nullptr;
    QWidget* m_readOnly = nullptr;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_loadingText = nullptr;
    CodeTextEditor* m_codeView = nullptr;
    ContentUnavailableView* m_unavailable = nullptr;

    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_savingBar = nullptr;
    QLabel* m_savingText = nullptr;
    QPushButton* m_revert = nullptr;
    QPushButton* m_save = nullptr;
};
