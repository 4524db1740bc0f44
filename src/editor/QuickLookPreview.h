#pragma once

#include <QUrl>
#include <QWidget>
#include <optional>

class QStackedLayout;

// Renders one local file by its type: images scaled to fit, PDF pages, text and source files in a
// read-only code view, and anything else as a card with the file's icon, name, size and type and a
// button that hands it to the desktop.
class QuickLookPreview : public QWidget {
    Q_OBJECT

public:
    enum class Rendering { none, image, pdf, text, card };

    explicit QuickLookPreview(QWidget* parent = nullptr);
    ~QuickLookPreview() override;

    const QUrl& url() const { return m_url; }
    // A new URL replaces the rendering; the URL already shown changes nothing.
    void setUrl(const QUrl& url);

    // What shows now; images are decoded off the main thread, so an image shows as none first.
    Rendering rendering() const { return m_rendering; }
    QWidget* content() const { return m_content; }

    // Text files larger than this show as a card.
    static constexpr qint64 textLimit = 8 * 1024 * 1024;

    // Why the desktop must not open the file at `path` (a launcher, a program or a shell script),
    // or none when it may.
    static std::optional<QString> openRefusal(const QString& path);

signals:
    void renderingChanged();

private:
    void present(Rendering rendering, QWidget* content);
    void showImage(const QString& path);
    bool showPdf(const QString& path);
    bool showText(const QString& path);
    void showCard(const QString& path);

    QUrl m_url;
    Rendering m_rendering = Rendering::none;
    QWidget* m_content = nullptr;
    QStackedLayout* m_layout;
    // Counts URL changes so that a late image decode of an earlier URL is dropped.
    quint64 m_generation = 0;
};
