#pragma once

#include <QObject>
#include <functional>

// Several QtTest classes in one executable: each registers itself, and the shared main runs them
// all (or the ones named on the command line) after giving the process private XDG folders, so
// that settings, stores and caches never touch the user's own.
namespace TestMain {
bool add(const char* name, std::function<QObject*()> make);
} // namespace TestMain

#define VORREL_TEST(Class)                                                                         \
    static const bool Class##Registered = TestMain::add(#Class, [] { return new Class; });
