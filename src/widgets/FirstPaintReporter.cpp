#include "widgets/FirstPaintReporter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

void FirstPaintReporter::watchIfAsked(QWidget* window) {
    if (qEnvironmentVariableIsSet("VORREL_QUIT_AFTER_FIRST_PAINT"))
        window->installEventFilter(new FirstPaintReporter(window));
}

bool FirstPaintReporter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_seen) {
        m_seen = true;
        // The window's paint comes before its children's, all in one pass: the next turn of the
        // event loop sees the whole frame painted.
        QTimer::singleShot(0, [] {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return false;
}
