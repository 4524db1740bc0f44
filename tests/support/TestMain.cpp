/*
 * Keeps a name-ordered registry of QtTest class factories, filled during static initialisation by
 * the registration macros, and runs the chosen classes from main. usePrivateHome must run before
 * the application object exists; runAll then splits its arguments into class names and QtTest
 * options.
 */
#include "TestMain.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

namespace {

struct Registered {
    std::function<QObject*()> make;
    bool onRequest;
};

// A function-local static is built on first use, so add() works even when it is called from
// another file's static initialisers.
std::map<std::string, Registered>& registry() {
    static std::map<std::string, Registered> tests;
    return tests;
}

} // namespace

bool TestMain::add(const char* name, std::function<QObject*()> make, bool onRequest) {
    // emplace keeps an existing entry, so a second class registered under the same name is
    // ignored.
    registry().emplace(name, Registered{std::move(make), onRequest});
    return true;
}

void TestMain::usePrivateHome(const QTemporaryDir& home) {
    if (!home.isValid())
        qFatal("cannot create a private home for the tests");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }
    // Test mode keeps settings under $HOME/.qttest: point HOME at the private folder too.
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
}

int TestMain::runAll(const QStringList& arguments) {
    // Arguments that name a registered class select it; the rest go to QtTest.
    QStringList selected;
    // Element 0 is the program name, which qExec expects first.
    QStringList qtestArguments{arguments.value(0)};
    for (const QString& argument : arguments.mid(1)) {
        if (registry().count(argument.toStdString()))
            selected << argument;
        else
            qtestArguments << argument;
    }

    int failures = 0;
    for (const auto& [name, test] : registry()) {
        const bool named = selected.contains(QString::fromStdString(name));
        // With no class named, every class runs except those added onRequest; with any class
        // named, only the named ones run, onRequest or not.
        if (selected.isEmpty() ? test.onRequest : !named)
            continue;
        const std::unique_ptr<QObject> object(test.make());
        failures += QTest::qExec(object.get(), qtestArguments);
    }
    // qExec returns a failure count for each class; any failure makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
