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

// Names and paths travel as bytes, which need not be UTF-8. The text of such bytes keeps each
// byte of an invalid sequence as a lone surrogate U+DC80…U+DCFF, which no valid UTF-8 decodes to,
// so that two different names never become one text and the text gives back the very bytes.
QString fromWire(const QByteArray& bytes);
QByteArray toWire(const QString& text);
// The text as people read it: a byte kept by fromWire shows as U+FFFD, as Qt draws it anyway.
// For where the text leaves the program (local file names, stored text).
QString readable(QString text);

} // namespace RemotePath
