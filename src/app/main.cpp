#include "app/VorrelApp.h"
#include "widgets/FirstPaintReporter.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorrel"));
    QApplication::setOrganizationName(QStringLiteral("Lumet"));
    QApplication::setApplicationVersion(QStringLiteral(VORREL_VERSION));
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
    vorrel.mainWindow().show();
    return app.exec();
}
