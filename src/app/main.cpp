#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "app/VorrelApp.h"
#include "widgets/FirstPaintReporter.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QApplication::setOrganizationName(QStringLiteral("Lumet"));
    QApplication::setApplicationVersion(QStringLiteral(VORREL_VERSION));
    CommandLine commandLine;
    commandLine.answerHelpOrVersion(argc, argv);
    QApplication app(argc, argv);
    commandLine.process(app);
    // Before anything touches the store or the preview folder the running Vorrel uses.
    SingleInstance instance;
    if (!instance.claim() && SingleInstance::handOver(commandLine.url()))
        return 0;
    // Ties the windows to the launcher entry, for the icon in docks and task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.lumet.vorrel"));
    Q_INIT_RESOURCE(vorrel);
    // The user's icon theme wins over the icon that comes with the program.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("com.lumet.vorrel"),
                         QIcon(QStringLiteral(":/vorrel/com.lumet.vorrel.svg"))));
    SymbolIcon::configureTheme();

    VorrelApp vorrel;
    FirstPaintReporter::watchIfAsked(&vorrel.mainWindow());
    QObject::connect(&instance, &SingleInstance::activated, &vorrel, &VorrelApp::open);
    vorrel.mainWindow().show();
    vorrel.open(commandLine.url());
    return app.exec();
}
