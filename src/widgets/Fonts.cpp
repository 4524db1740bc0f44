#include "widgets/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace Fonts {

QFont monospaced(qreal factor) {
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
    QFont font = fixed;
    font.setPointSizeF(QApplication::font().pointSizeF() * factor);
    return font;
}

} // namespace Fonts
