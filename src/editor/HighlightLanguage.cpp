/*
 * Maps file names to language names, and language names to the highlighter's definition names,
 * from one table of language, definition and space-separated extensions. forFileName looks up the
 * lower-cased last extension in a hash built once from that table, and falls back to a few whole
 * names only when the name has no extension. definitionName scans the table in order.
 */
#include "editor/HighlightLanguage.h"

#include <QHash>

namespace HighlightLanguage {

namespace {

// Each language name with the highlighter's definition for it and its extensions.
struct Language {
    const char* name;
    const char* definition;
    // Lower-case extensions separated by single spaces, as the split below expects.
    const char* extensions;
};
// An extension listed for two languages would map to the later one, because insert replaces an
// existing key.
const Language languages[] = {
    {"swift", "Swift", "swift"},
    {"javascript", "JavaScript", "js jsx mjs cjs"},
    {"typescript", "TypeScript", "ts tsx"},
    {"python", "Python", "py"},
    {"ruby", "Ruby", "rb"},
    {"go", "Go", "go"},
    {"rust", "Rust", "rs"},
    {"java", "Java", "java"},
    {"kotlin", "Kotlin", "kt kts"},
    {"c", "C", "c h"},
    {"cpp", "C++", "cpp cc cxx hpp hh"},
    {"objectivec", "Objective-C", "m mm"},
    {"csharp", "C#", "cs"},
    {"php", "PHP/PHP", "php"},
    {"perl", "Perl", "pl pm"},
    {"lua", "Lua", "lua"},
    {"r", "R Script", "r"},
    {"scala", "Scala", "scala"},
    {"dart", "Dart", "dart"},
    {"bash", "Bash", "sh bash zsh fish command"},
    {"sql", "SQL", "sql"},
    {"json", "JSON", "json"},
    {"xml", "XML", "xml html htm svg vue plist"},
    {"css", "CSS", "css"},
    {"scss", "SCSS", "scss sass"},
    {"less", "LESSCSS", "less"},
    {"yaml", "YAML", "yml yaml"},
    {"toml", "TOML", "toml"},
    {"ini", "INI Files", "ini cfg conf env"},
    {"markdown", "Markdown", "md markdown"},
    {"diff", "Diff", "diff patch"},
    {"dockerfile", "Dockerfile", "dockerfile"},
    {"makefile", "Makefile", "makefile mk"},
    {"gradle", "Groovy", "gradle"},
    {"latex", "LaTeX", "tex"},
};

const QHash<QString, QString>& languageOfExtension() {
    // Built on first use only; a function-local static is initialised once, even when called from
    // several threads.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byExtension;
        for (const Language& language : languages) {
            for (const QString& extension :
                 QString::fromLatin1(language.extensions).split(QLatin1Char(' ')))
                byExtension.insert(extension, QLatin1String(language.name));
        }
        return byExtension;
    }();
    return table;
}

} // namespace

std::optional<QString> forFileName(const QString& fileName) {
    // A name whose only dot is its first character (".gitignore") has no extension; an
    // extension not in the table gives none, without trying the whole name.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Main.PY" gives dot 4 and "py", so python; "archive.tar.gz" tries only "gz";
    // "Dockerfile.dev" tries "dev" and gets none; "a." looks up an empty extension and gets none.
    if (dot > 0) {
        const QString language = languageOfExtension().value(fileName.mid(dot + 1).toLower());
        // value() returns an empty string for a missing key, which becomes no language.
        return language.isEmpty() ? std::nullopt : std::optional(language);
    }
    // Whole names are compared lower-cased, so "Makefile" and "DOCKERFILE" match too.
    const QString name = fileName.toLower();
    if (name == QLatin1String("dockerfile"))
        return QStringLiteral("dockerfile");
    if (name == QLatin1String("makefile"))
        return QStringLiteral("makefile");
    // These names reach this point because their only dot is at index 0.
    if (name == QLatin1String(".gitignore") || name == QLatin1String(".gitattributes"))
        return QStringLiteral("bash");
    return std::nullopt;
}

QString definitionName(const QString& language) {
    for (const Language& known : languages) {
        // An exact, case-sensitive match on the language name; "Python" finds nothing.
        if (language == QLatin1String(known.name))
            return QLatin1String(known.definition);
    }
    return {};
}

} // namespace HighlightLanguage
