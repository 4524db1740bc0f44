#pragma once

#include <QImage>
#include <QWidget>

// An image scaled down to fit the view, centred, keeping its aspect ratio; never enlarged past its
// own size.
class PreviewImageView : public QWidget {
    Q_OBJECT

public:
    explicit PreviewImageView(QImage image, QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    // Where the image is drawn in the view's coordinates.
    QRect imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
