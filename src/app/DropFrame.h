#pragma once

#include <QWidget>

// Drawn over the file table while local files are dragged over it: a dashed rounded frame in the
// tint colour and the folder they will go to. Lets every click through.
class DropFrame : public QWidget {
    Q_OBJECT

public:
    explicit DropFrame(QWidget* parent = nullptr);

    void setFolder(const QString& folder);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_folder;
};
