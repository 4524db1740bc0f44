#pragma once

#include <QWidget>

class QLabel;

// Covers its parent while something runs: the window dimmed with black at 15 % and a centred
// card with an indeterminate progress bar and a line of text. Takes the mouse while shown.
class BusyOverlay : public QWidget {
    Q_OBJECT

public:
    BusyOverlay(const QString& text, QWidget* parent);

    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};
