#pragma once

#include <QSettings>

// The application's settings, named outright so that the program and its tests share them
// whatever names the application object carries.
inline QSettings preferences() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"));
}
