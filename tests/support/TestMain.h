#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QTemporaryDir;

// Several QtTest classes in one executable: each registers itself, and the shared main runs them
// all (or the ones named on the command line) after giving the process private HOME and XDG
// folders, so that settings, stores and caches never touch the user's own.
namespace TestMain {
// A class added `onRequest` runs only when named on the command line (for runs that need a
// different environment).
bool add(const char* name, std::function<QObject*()> make, bool onRequest = false);
// Points HOME and the XDG folders into `home`; call before the application object exists.
void usePrivateHome(const QTemporaryDir& home);
int runAll(const QStringList& arguments);
} // namespace TestMain

#define VORREL_TEST(Class)                                                                         \
    static const bool Class##Registered = TestMain::add(#Class, [] { return new Class; });
#define VORREL_TEST_ON_REQUEST(Class)                                                              \
    static const bool Class##Registered = TestMain::add(                                           \
        #Class, [] { return new Class; }, true);
