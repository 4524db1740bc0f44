#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of UTF-8 bytes, or none when any sequence is invalid. A byte-order mark is kept as
// U+FEFF, so that writing the text back gives the same bytes.
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes);
