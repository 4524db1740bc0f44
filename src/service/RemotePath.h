#pragma once

#include <QString>

// Text rules for remote paths, which are never normalised.
namespace RemotePath {

// "/a/b.txt" → "b.txt"; trailing slashes are ignored; "/" stays "/".
QString lastComponent(const QString& path);
// "/a/b" → "/a", "/a" → "/", "/a/b/" → "/a", "b" → "", "/" → "/".
QString deletingLastComponent(const QString& path);
// "/" + name in the root, otherwise folder + "/" + name.
QString join(const QString& folder, const QString& name);
// Spaces and tabs trimmed from both ends (line breaks stay).
QString trimmed(const QString& text);

} // namespace RemotePath
