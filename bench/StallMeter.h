#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// Watches the event loop: each turn records how long it was since the previous one.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    // Runs the action, then turns the loop until `done` holds; returns the longest stall in ms.
    double measure(const std::function<void()>& action, const std::function<bool()>& done) {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
        action();
        const qint64 afterAction = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, afterAction - m_last);
        m_last = afterAction;
        while (!done())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // One more turn so that the paint of the result counts too.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
