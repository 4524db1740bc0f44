#pragma once

#include <QString>
#include <optional>

// Which language a file is coloured in, by its name, and the highlighter's definition for it.
namespace HighlightLanguage {

// The language name for a file name ("python", "xml", "dockerfile", …), or none.
std::optional<QString> forFileName(const QString& fileName);
// The highlighter's definition for a language name; empty for an unknown one.
QString definitionName(const QString& language);

} // namespace HighlightLanguage
