#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the git probe makes of the files it reads: pure functions over bytes and text, no I/O.
// Anything malformed comes back as none.
namespace GitFiles {

// HEAD: a symbolic ref naming a ref, or detached at an object name.
struct Head {
    enum class Kind { symbolic, detached };

    Kind kind;
    QString name; // the ref name, or the object name in lower case

    bool operator==(const Head& other) const = default;
};

// The first non-empty piece between line breaks (LF, CR, VT, FF, U+0085, U+2028, U+2029),
// trimmed of spaces and tabs; empty when there is none.
QString firstLine(const QString& text);
// `value` taken from `base` when relative, with "." and ".." folded; none when it climbs above
// "/" or nothing is left.
std::optional<QString> resolve(const QString& value, const QString& base);
// The first line of a `gitdir:` or `commondir` value, when it is a usable path text.
std::optional<QString> cleanPathLine(const QString& value);
// The trimmed ref name ("refs/…") when git could have written it.
std::optional<QString> validRefName(const QString& text);
// A 40- or 64-digit hexadecimal object name, in lower case.
std::optional<QString> validObjectName(const QString& text);

std::optional<Head> head(const QByteArray& bytes);
// The git directory a `.git` file in `folder` names ("gitdir: …").
std::optional<QString> gitDirectory(const QByteArray& dotGitFile, const QString& folder);
// The common directory a `commondir` file in `gitDirectory` names, unless it is that same folder.
std::optional<QString> commonDirectory(const QByteArray& commondirFile,
                                       const QString& gitDirectory);
// The object name a loose ref file holds.
std::optional<QString> looseRef(const QByteArray& bytes);
// The object name `ref` has in a packed-refs file; the first line naming it decides.
std::optional<QString> packedRef(const QByteArray& packedRefs, const QString& ref);
// The branch refs/remotes/<remote>/HEAD points at: "main" for "ref: refs/remotes/origin/main".
std::optional<QString> remoteHeadBranch(const QByteArray& bytes);

} // namespace GitFiles
