// The language an editor window colours a file in, from the file's name as the server sent it.
#include "FuzzTargets.h"

#include "editor/HighlightLanguage.h"

namespace fuzz {

int highlightLanguage(const uint8_t* data, size_t size) {
    const QString name = QString::fromUtf8(bytes(data, size));
    const std::optional<QString> language = HighlightLanguage::forFileName(name);
    // Every language the table gives has a highlighter definition.
    if (language)
        FUZZ_CHECK(!HighlightLanguage::definitionName(*language).isEmpty());

    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        // Only the extension counts: any other stem gives the same.
        const QString extension = name.mid(dot + 1);
        FUZZ_CHECK(HighlightLanguage::forFileName(QLatin1String("x.") + extension) == language);
        if (extension.isEmpty())
            FUZZ_CHECK(!language);
    } else {
        const QString lower = name.toLower();
        const bool wholeName =
            lower == QLatin1String("dockerfile") || lower == QLatin1String("makefile") ||
            lower == QLatin1String(".gitignore") || lower == QLatin1String(".gitattributes");
        FUZZ_CHECK(language.has_value() == wholeName);
    }
    return 0;
}

} // namespace fuzz
