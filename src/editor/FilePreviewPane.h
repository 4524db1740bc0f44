#pragma once

#include "service/RemoteFile.h"

#include <QWidget>

class ContentUnavailableView;
class ElidedLabel;
class FileIconView;
class FilePreviewModel;
class QLabel;
class QStackedWidget;
class QuickLookPreview;

// The browser window's side pane: what the preview model holds, from "No Preview" to the rendered
// file under a header with its icon and name.
class FilePreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit FilePreviewPane(FilePreviewModel& model, QWidget* parent = nullptr);

    // The page that shows now, for tests and screenshots.
    QWidget* currentPage() const;
    ContentUnavailableView* unavailableView() const { return m_unavailable; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* readyView() const { return m_ready; }
    QuickLookPreview* quickLook() const { return m_quickLook; }
    QString headerName() const;

signals:
    // "Download Instead" for the file that could not be previewed.
    void downloadRequested(const RemoteFile& file);

private:
    void update();

    FilePreviewModel& m_model;
    QStackedWidget* m_pages;
    ContentUnavailableView* m_unavailable;
    QWidget* m_loading;
    QWidget* m_ready;
    QWidget* m_header;
    FileIconView* m_icon;
    ElidedLabel* m_name;
    QuickLookPreview* m_quickLook;
};
