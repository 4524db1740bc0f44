// The smallest Qt Widgets window worth comparing a start-up against: an application, one window
// with a label, shown and painted.

#include "widgets/FirstPaintReporter.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(900, 600);
    FirstPaintReporter::watchIfAsked(&window);
    window.show();
    return app.exec();
}
