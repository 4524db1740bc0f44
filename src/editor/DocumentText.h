#pragma once

#include <QString>

// A file's text against the text document that shows it. The document makes every line break
// (CRLF, CR, LF, U+2029) one paragraph break, so the file's text cannot be read back from it;
// instead the document's edits are applied to the text. Positions differ by one for every CRLF
// before them; everything else is one character on both sides.
namespace DocumentText {

// The characters the document holds for the text, paragraph breaks as U+2029.
QString documentCharacters(const QString& text);
// The position in the text of a position in the document.
int textPosition(const QString& text, int documentPosition);
// The line ending a new line gets: the text's first one, or LF when it has none.
QString lineEnding(const QString& text);
// The text after the document replaced `removed` characters at `position` by `inserted`, whose
// paragraph breaks (U+2029) become the text's line ending. `joined` tells whether the edit put a
// lone CR right before an LF, which makes the two one line break: the document then has one
// paragraph break more than the text and must show the text anew.
QString applyEdit(const QString& text, int position, int removed, const QString& inserted,
                  bool* joined = nullptr);

} // namespace DocumentText
