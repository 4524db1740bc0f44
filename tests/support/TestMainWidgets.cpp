#include "TestMain.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QTemporaryDir>

// Widget tests run on the offscreen platform unless told otherwise (screenshots use Xvfb).
int main(int argc, char** argv) {
    QTemporaryDir home;
    TestMain::usePrivateHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SymbolIcon::configureTheme();
    return TestMain::runAll(QApplication::arguments());
}
