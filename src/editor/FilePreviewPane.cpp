/*
 * Shows the preview model's state on three stacked pages: the unavailable view for the empty and
 * unavailable states, a loading page, and the ready page with a header above the Quick Look view.
 * update runs once at construction and again on every stateChanged, choosing the page and filling
 * it from the model's state and file. The unavailable view's action becomes downloadRequested for
 * whichever file the model holds when it is clicked.
 */
#include "FilePreviewPane.h"

#include "FilePreviewModel.h"
#include "QuickLookPreview.h"
#include "widgets/ColorRole.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FileIcon.h"
#include "widgets/TextStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The stretches above and below centre the bar and its caption vertically.
QWidget* buildLoading(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* progress = new QProgressBar(page);
    // A 0–0 range makes the bar a busy indicator with no value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Loading preview…"), page);
    text->setObjectName(QStringLiteral("loadingText"));
    text->setFont(TextStyle::font(TextStyle::callout));
    ColorRole::setSecondary(text);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

} // namespace

FilePreviewPane::FilePreviewPane(FilePreviewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_unavailable = new ContentUnavailableView(m_pages);
    // The lambda reads the model at click time, so it always requests the current file, and
    // nothing when the model holds none.
    connect(m_unavailable, &ContentUnavailableView::actionTriggered, this, [this] {
        if (m_model.file())
            emit downloadRequested(*m_model.file());
    });
    m_pages->addWidget(m_unavailable);
    m_loading = buildLoading(m_pages);
    m_pages->addWidget(m_loading);

    m_ready = new QWidget(m_pages);
    auto* ready = new QVBoxLayout(m_ready);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(0);
    m_header = new QWidget(m_ready);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    // The icon starts from an empty RemoteFile and gets the real one when a ready state arrives.
    m_icon = new FileIconView(RemoteFile{}, 22, m_header);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    // Middle elision keeps both the start of a long name and its extension.
    m_name = new ElidedLabel(Qt::ElideMiddle, m_header);
    m_name->setObjectName(QStringLiteral("previewName"));
    m_name->setFont(TextStyle::monospaced(TextStyle::callout));
    header->addWidget(m_name, 1, Qt::AlignVCenter);
    header->addSpacing(4);
    ready->addWidget(m_header);
    auto* divider = new QFrame(m_ready);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    ready->addWidget(divider);
    m_quickLook = new QuickLookPreview(m_ready);
    ready->addWidget(m_quickLook, 1);
    m_pages->addWidget(m_ready);

    // Connected before the first update, so no state change can be missed between them.
    connect(&m_model, &FilePreviewModel::stateChanged, this, &FilePreviewPane::update);
    update();
}

QWidget* FilePreviewPane::currentPage() const {
    return m_pages->currentWidget();
}

QString FilePreviewPane::headerName() const {
    // Empty when the ready page shows without a file, since the header is then hidden.
    return m_header->isVisible() ? m_name->text() : QString();
}

void FilePreviewPane::update() {
    using Kind = FilePreviewModel::State::Kind;
    const FilePreviewModel::State& state = m_model.state();
    const std::optional<RemoteFile>& file = m_model.file();
    // Let go of the last rendering when leaving it: the next copy may have the same local path
    // (equal names in two folders) yet different content, and it must not pass as unchanged.
    if (state.kind != Kind::ready)
        m_quickLook->setUrl(QUrl());
    switch (state.kind) {
    case Kind::empty:
        m_unavailable->setContent(QStringLiteral("eye"), QStringLiteral("No Preview"),
                                  QStringLiteral("Select a file to preview it."));
        // Clears any "Download Instead" left by an earlier unavailable state.
        m_unavailable->setAction({}, {});
        m_pages->setCurrentWidget(m_unavailable);
        break;
    case Kind::loading:
        m_pages->setCurrentWidget(m_loading);
        break;
    case Kind::unavailable:
        m_unavailable->setContent(QStringLiteral("eye.slash"), QStringLiteral("Can’t Preview"),
                                  state.message);
        // The action gets an empty title when there is no file or the connection is gone.
        m_unavailable->setAction(QStringLiteral("arrow.down.circle"),
                                 file && state.offersDownload ? QStringLiteral("Download Instead")
                                                              : QString());
        m_pages->setCurrentWidget(m_unavailable);
        break;
    case Kind::ready:
        // A ready state with no file shows the rendering without a header.
        m_header->setVisible(file.has_value());
        if (file) {
            m_icon->setFile(*file);
            m_name->setText(file->name);
        }
        // The local copy is handed over as a file URL; any other state has already cleared it
        // above.
        m_quickLook->setUrl(QUrl::fromLocalFile(state.localPath));
        m_pages->setCurrentWidget(m_ready);
        break;
    }
}
