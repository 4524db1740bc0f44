#pragma once

#include <QObject>

class QPropertyAnimation;
class QWidget;

// Shows or hides one widget, sliding its height open or shut when the desktop has animations on.
// However quickly the requests follow each other, the widget ends in the state asked for last, at
// its full height when shown.
class RevealAnimation : public QObject {
    Q_OBJECT

public:
    static constexpr int durationMs = 150;

    // Starts in the widget's present state; lives as long as the widget.
    explicit RevealAnimation(QWidget* widget);

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

private:
    void settle();

    QWidget* m_widget;
    QPropertyAnimation* m_animation;
    bool m_shown;
};
