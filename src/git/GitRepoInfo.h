#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Facts of the git working copy that contains a folder. At least one of branch and shortHash is
// present.
struct GitRepoInfo {
    QString root;
    std::optional<QString> branch;
    std::optional<QString> shortHash;
    std::optional<QString> defaultBranch;

    bool operator==(const GitRepoInfo& other) const = default;
};

Q_DECLARE_METATYPE(GitRepoInfo)
Q_DECLARE_METATYPE(std::optional<GitRepoInfo>)
