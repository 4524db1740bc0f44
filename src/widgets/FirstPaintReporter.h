#pragma once

#include <QObject>

class QWidget;

// For start-up measurements: once a window has painted its first frame, writes "painted" to
// standard output and ends the application.
class FirstPaintReporter : public QObject {
public:
    // Does nothing unless VORREL_QUIT_AFTER_FIRST_PAINT is set.
    static void watchIfAsked(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    bool m_seen = false;
};
