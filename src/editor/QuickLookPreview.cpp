#include "QuickLookPreview.h"

#include "CodeTextEditor.h"
#include "PreviewFileCard.h"
#include "PreviewImageView.h"
#include "PreviewPdfView.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPointer>
#include <QStackedLayout>
#include <QtConcurrent>

namespace {

// Larger images are decoded at this size on their longest side; the pane never shows more.
constexpr int largestImageSide = 4096;

// The text of a local copy, or none when it cannot be read.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QImage decodeImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > largestImageSide || size.height() > largestImageSide))
        reader.setScaledSize(size.scaled(largestImageSide, largestImageSide, Qt::KeepAspectRatio));
    return reader.read();
}

// Types the desktop would run rather than show.
const char* const refusedTypes[] = {
    "application/x-desktop",        "application/x-executable",
    "application/x-pie-executable", "application/x-sharedlib",
    "application/x-shellscript",    "application/x-ms-dos-executable",
    "application/x-msdownload",     "application/vnd.microsoft.portable-executable",
    "application/vnd.appimage",     "application/x-iso9660-appimage",
    "application/x-java-archive",
};

} // namespace

QuickLookPreview::QuickLookPreview(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

QuickLookPreview::~QuickLookPreview() = default;

std::optional<QString> QuickLookPreview::openRefusal(const QString& path) {
    const QMimeDatabase database;
    // By name and by content: either one may be what the desktop goes by.
    const QMimeType types[] = {database.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
                               database.mimeTypeForFile(path, QMimeDatabase::MatchContent)};
    bool refused = QFileInfo(path).isExecutable();
    for (const QMimeType& type : types) {
        for (const char* name : refusedTypes)
            refused = refused || type.inherits(QString::fromLatin1(name));
    }
    if (!refused)
        return std::nullopt;
    return QStringLiteral("Programs, launchers and scripts from a server aren’t opened here. "
                          "Download the file to look at it.");
}

void QuickLookPreview::setUrl(const QUrl& url) {
    if (url == m_url)
        return;
    m_url = url;
    ++m_generation;
    if (url.isEmpty()) {
        present(Rendering::none, nullptr);
        return;
    }
    const QString path = url.toLocalFile();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.name().startsWith(QLatin1String("image/")) && QImageReader(path).canRead()) {
        showImage(path);
        return;
    }
    if (type.inherits(QStringLiteral("application/pdf")) && showPdf(path))
        return;
    const bool text = type.inherits(QStringLiteral("text/plain")) ||
                      CodeTextEditor::highlightLanguage(QFileInfo(path).fileName());
    if (text && showText(path))
        return;
    showCard(path);
}

void QuickLookPreview::present(Rendering rendering, QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    m_rendering = rendering;
    if (content) {
        m_layout->addWidget(content);
        m_layout->setCurrentWidget(content);
    }
    emit renderingChanged();
}

void QuickLookPreview::showImage(const QString& path) {
    present(Rendering::none, nullptr);
    auto* watcher = new QFutureWatcher<QImage>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, path] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QImage image = watcher->result();
        if (image.isNull())
            showCard(path);
        else
            present(Rendering::image, new PreviewImageView(image, this));
    });
    watcher->setFuture(QtConcurrent::run(decodeImage, path));
}

bool QuickLookPreview::showPdf(const QString& path) {
    // Not a child of the view: a document closing inside the view's destructor reports its
    // status to the half-destroyed view.
    auto* document = new QPdfDocument(this);
    if (document->load(path) != QPdfDocument::NoError || document->pageCount() == 0) {
        delete document;
        return false;
    }
    auto* view = new PreviewPdfView(document, this);
    connect(view, &QObject::destroyed, document, &QObject::deleteLater);
    present(Rendering::pdf, view);
    return true;
}

bool QuickLookPreview::showText(const QString& path) {
    if (QFileInfo(path).size() > textLimit)
        return false;
    // The copy is read and its text laid out off the window's thread; only the latest file shows.
    present(Rendering::none, nullptr);
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    const quint64 generation = m_generation;
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this,
            [this, watcher, generation, path] {
                watcher->deleteLater();
                if (generation != m_generation)
                    return;
                const std::optional<QString> text = watcher->result();
                if (!text) {
                    showCard(path);
                    return;
                }
                auto* view = new CodeTextEditor(this);
                view->setEditable(false);
                view->setLanguage(CodeTextEditor::highlightLanguage(QFileInfo(path).fileName()));
                // In place while still empty: the text's lines are laid out again at each new
                // width, so they come in at the width they are shown at. A newer file removes the
                // view.
                present(Rendering::none, view);
                connect(view, &CodeTextEditor::textLoaded, this, [this, view] {
                    if (m_content != view)
                        return;
                    m_rendering = Rendering::text;
                    emit renderingChanged();
                });
                view->loadCodeText(*text);
            });
    watcher->setFuture(QtConcurrent::run(readText, path));
    return true;
}

void QuickLookPreview::showCard(const QString& path) {
    present(Rendering::card, new PreviewFileCard(path, this));
}
