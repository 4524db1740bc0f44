/*
 * Resolves, once per process, a font that really renders fixed-width. It uses the desktop's fixed
 * font if its matched face is monospaced, otherwise the first of three fallback families that is,
 * and otherwise the desktop's font anyway.
 */
#include "widgets/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace Fonts {

QFont fixedPitch() {
    static const QFont fixed = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (QFontInfo(font).fixedPitch())
            return font;
        for (const char* family : {"DejaVu Sans Mono", "Liberation Mono", "monospace"}) {
            QFont candidate{QString::fromLatin1(family)};
            candidate.setStyleHint(QFont::Monospace);
            if (QFontInfo(candidate).fixedPitch())
                return candidate;
        }
        return font;
    }();
    return fixed;
}

} // namespace Fonts
