/*
 * Entry point for non-widget tests: private home first, then the core application, then the
 * selected classes.
 */
#include "TestMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir home;
    TestMain::usePrivateHome(home);
    QCoreApplication app(argc, argv);
    return TestMain::runAll(QCoreApplication::arguments());
}
