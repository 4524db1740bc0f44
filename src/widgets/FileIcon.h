#pragma once

#include "service/RemoteFile.h"

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

// The square badge that stands for a remote entry: a rounded square in the colour of the entry's
// kind at 16 %, with the kind's symbol on it in that colour.
class FileIcon {
public:
    enum class Kind {
        folder,
        swift,
        sourceCode,
        data,
        web,
        text,
        image,
        media,
        archive,
        pdf,
        shellScript,
        key,
        other,
    };

    static Kind kind(const RemoteFile& file);
    // The symbol name of a kind ("folder.fill", "doc.text.fill", …).
    static QString symbolName(Kind kind);
    // The kind's colour; the folder's is the palette's accent, the other kind's its secondary text.
    static QColor color(Kind kind, const QPalette& palette);

    static qreal cornerRadius(qreal size) { return 0.26 * size; }
    static qreal symbolSize(qreal size) { return 0.46 * size; }

    // Draws the icon of `file` filling `rect` (a square).
    static void paint(QPainter* painter, const QRectF& rect, const RemoteFile& file,
                      const QPalette& palette);
};

// The icon as a widget of a fixed size, for headers.
class FileIconView : public QWidget {
    Q_OBJECT

public:
    FileIconView(const RemoteFile& file, int size, QWidget* parent = nullptr);
    void setFile(const RemoteFile& file);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RemoteFile m_file;
    int m_size;
};
