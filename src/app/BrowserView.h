#pragma once

#include "app/FileSelection.h"
#include "service/RemoteFile.h"

#include <QColor>
#include <QWidget>
#include <memory>

class ErrorBanner;
class FileChooser;
class FileListing;
class FilePreviewModel;
class FilePreviewPane;
class QLabel;
class QToolBar;
class SFTPBrowser;
class TransferButton;
class TransferQueueView;

// The main window's content while connected: the path bar and list controls over the file table
// beside the preview, the error banner and the status footer; the toolbar with its prompts,
// choosers and the transfers popover.
class BrowserView : public QWidget {
    Q_OBJECT

public:
    explicit BrowserView(SFTPBrowser& browser, QWidget* parent = nullptr);
    ~BrowserView() override;

    // Where the choosers come from; the desktop's file dialog unless replaced.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);

    QToolBar* toolBar() const { return m_toolBar; }
    FileListing* listing() const { return m_listing; }
    FileSelection& selection() { return m_selection; }
    FilePreviewModel& preview() { return *m_preview; }
    FilePreviewPane* previewPane() const { return m_previewPane; }
    TransferButton* transfersButton() const { return m_transfersButton; }

    bool isShowingTransfers() const;
    void setShowingTransfers(bool showing);

    // "1 item", "5 items", or "3 of 10" while some are filtered out or hidden.
    QString itemCountText() const;
    // "{n} selected" from two selected rows on, else empty.
    QString selectionCountText() const;

    void openNewFolderPrompt();
    void openNewFilePrompt();
    void download(const RemoteFile& file);
    void downloadMany(const QVector<RemoteFile>& files);
    void upload();

signals:
    // A text file to open in an editor window.
    void editorRequested(const RemoteFile& file);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();
    void updateTabOrder();
    QWidget* buildFooter();
    void openNamePrompt(const QString& title, const QString& placeholder, const QString& message,
                        bool folder);
    void selectionChanged();
    void updateFooter();
    void updateBanner();

    SFTPBrowser& m_browser;
    FileSelection m_selection;
    std::unique_ptr<FilePreviewModel> m_preview;
    std::unique_ptr<FileChooser> m_chooser;
    QToolBar* m_toolBar = nullptr;
    QWidget* m_pathBar = nullptr;
    QWidget* m_controls = nullptr;
    bool m_focusGiven = false;
    TransferButton* m_transfersButton = nullptr;
    QWidget* m_popover = nullptr;
    FileListing* m_listing = nullptr;
    FilePreviewPane* m_previewPane = nullptr;
    ErrorBanner* m_banner = nullptr;
    QLabel* m_status = nullptr;
    QColor m_statusColor;
    QLabel* m_address = nullptr;
    QLabel* m_lost = nullptr;
    QLabel* m_selected = nullptr;
    QLabel* m_dot = nullptr;
    QLabel* m_count = nullptr;
};
