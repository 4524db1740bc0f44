/*
 * Helpers shared by the git tests: a probe that locates a folder's repository and then reads its
 * facts, the same probe run on a fresh service, and QTest string forms of both results so that a
 * failed comparison prints every field.
 */
#pragma once

#include "git/GitStatusService.h"
#include "support/Await.h"

#include <QTest>

// One whole probe of a folder, as the browser runs it.
inline QCoro::Task<std::optional<GitRepoInfo>> probe(GitStatusService* git, QString folder) {
    const std::optional<GitStatusService::Location> location = co_await git->locate(folder);
    // No working copy was found, so readInfo is never asked.
    if (!location)
        co_return std::nullopt;
    co_return co_await git->readInfo(*location);
}

// The same with a cache of its own.
inline std::optional<GitRepoInfo> probeFolder(SFTPService& service, const QString& folder) {
    GitStatusService git(service);
    return await(probe(&git, folder));
}

// Readable QCOMPARE failures.
inline char* toString(const std::optional<GitRepoInfo>& info) {
    // QTest frees the returned string with delete[], hence qstrdup; optional fields print quoted,
    // or as none when absent.
    if (!info)
        return qstrdup("none");
    const auto field = [](const std::optional<QString>& value) {
        return value ? QString(QLatin1Char('"') + *value + QLatin1Char('"'))
                     : QStringLiteral("none");
    };
    return qstrdup(qPrintable(QStringLiteral("root %1, branch %2, shortHash %3, defaultBranch %4")
                                  .arg(info->root, field(info->branch), field(info->shortHash),
                                       field(info->defaultBranch))));
}

// A location prints its root and git directory unquoted.
inline char* toString(const std::optional<GitStatusService::Location>& location) {
    if (!location)
        return qstrdup("none");
    return qstrdup(qPrintable(
        QStringLiteral("root %1, git directory %2").arg(location->root, location->gitDirectory)));
}
