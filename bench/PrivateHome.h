#pragma once

#include <QFile>
#include <QTemporaryDir>

// Points HOME and the XDG folders into `home`, so that known hosts, settings and saved servers of
// a benchmark run stay out of the user's own.
inline void usePrivateHome(const QTemporaryDir& home) {
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
}
