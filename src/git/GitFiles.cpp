/*
 * Turns the raw bytes of git's own files (HEAD, a `.git` file, `commondir`, loose refs,
 * `packed-refs`, a remote's HEAD) into checked names and paths. Each byte-level parser first
 * decodes strictly as UTF-8, then usually keeps only the first non-empty line. Path values pass
 * through `cleanPathLine` and are then folded by `resolve` against the folder they were read from.
 * Ref names go through `validRefName` and object names through `validObjectName`. Any failed step
 * ends the parse with `std::nullopt`.
 */
#include "GitFiles.h"

#include "service/RemotePath.h"
#include "service/Utf8.h"

#include <QStringList>
#include <QVector>

namespace GitFiles {

namespace {

// Every accepted ref name must start with `refPrefix`; `remotesPrefix` further restricts what
// `remoteHeadBranch` accepts.
const QLatin1String refPrefix("refs/");
const QLatin1String remotesPrefix("refs/remotes/");
// Both limits are counted in code points from `codePoints`, not in UTF-16 units, so a character
// written as a surrogate pair counts once.
constexpr int longestRefName = 255;
constexpr int longestPathLine = 1024;

// Code points of the text; a lone surrogate stays as itself so that the checks below refuse it.
QVector<char32_t> codePoints(const QString& text) {
    QVector<char32_t> points;
    // The string's length is an upper bound, because each surrogate pair shrinks to one entry.
    points.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // The pair is combined into one code point, and `i` skips the low half.
            points.append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            // A lone surrogate keeps its 16-bit value. That value's category is `Other_Surrogate`,
            // so `isUnusable` refuses it.
            points.append(c.unicode());
        }
    }
    return points;
}

// Control characters, unassigned code points and lone surrogates never belong in a path or a
// ref name.
bool isUnusable(char32_t point) {
    switch (QChar::category(uint(point))) {
    case QChar::Other_Control:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The non-empty pieces between line breaks.
QStringList lines(const QString& text) {
    QStringList pieces;
    int start = 0;
    // The loop runs up to `i == size` so that a last piece with no trailing break is still
    // emitted. `i > start` drops empty pieces, so "a\r\nb" yields "a" and "b" with nothing between
    // them.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        if (i > start)
            pieces.append(text.mid(start, i - start));
        start = i + 1;
    }
    return pieces;
}

bool isAsciiHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The ref a "ref: …" line names.
std::optional<QString> symbolicRef(const QString& line) {
    if (!line.startsWith(QLatin1String("ref:")))
        return std::nullopt;
    return validRefName(line.mid(4));
}

} // namespace

QString firstLine(const QString& text) {
    // `value(0)` gives an empty string when there are no pieces, so empty or all-break text yields
    // "".
    return RemotePath::trimmed(lines(text).value(0));
}

std::optional<QString> resolve(const QString& value, const QString& base) {
    // An absolute value ignores `base`; a relative one is appended to it.
    const QString start =
        value.startsWith(QLatin1Char('/')) ? value : QString(base + QLatin1Char('/') + value);
    QStringList kept;
    // Skipping empty parts folds repeated slashes, so "/a//b" is read as "/a/b".
    for (const QString& piece : start.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // Climbing above the top is refused. For example, `resolve("../x", "/")` splits
            // "//../x" into "..", "x" and fails at "..".
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(piece);
    }
    // A value that folds to "/" alone also comes back as none, so the root itself is never
    // returned.
    if (kept.isEmpty())
        return std::nullopt;
    // The result is always absolute, with no trailing slash. For example, `resolve("../c",
    // "/r/.git/w")` gives "/r/.git/c".
    return QString(QLatin1Char('/') + kept.join(QLatin1Char('/')));
}

std::optional<QString> cleanPathLine(const QString& value) {
    const QString line = firstLine(value);
    if (line.isEmpty())
        return std::nullopt;
    const QVector<char32_t> points = codePoints(line);
    // The length check counts code points and runs before the per-point scan.
    if (points.size() > longestPathLine)
        return std::nullopt;
    for (const char32_t point : points) {
        if (isUnusable(point))
            return std::nullopt;
    }
    // The trimmed first line is returned, not the raw value.
    return line;
}

std::optional<QString> validRefName(const QString& text) {
    const QString name = RemotePath::trimmed(text);
    if (!name.startsWith(refPrefix) || name.endsWith(QLatin1Char('/')) ||
        name.contains(QLatin1String("//")))
        return std::nullopt;
    const QVector<char32_t> points = codePoints(name);
    if (points.size() > longestRefName)
        return std::nullopt;
    // The split keeps empty pieces, so any empty component is refused here. So is one starting
    // with "." such as "refs/heads/.x", or one ending in ".lock".
    for (const QString& component : name.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component.startsWith(QLatin1Char('.')) ||
            component.endsWith(QLatin1String(".lock")))
            return std::nullopt;
    }
    static const QString forbidden = QStringLiteral("\\:?*[~^");
    for (const char32_t point : points) {
        // `QChar::isSpace` refuses Unicode spaces as well as ASCII ones.
        if (isUnusable(point) || QChar::isSpace(uint(point)))
            return std::nullopt;
        // The forbidden set is checked only below 0x80, where narrowing to `char16_t` is exact.
        if (point < 0x80 && forbidden.contains(QChar(char16_t(point))))
            return std::nullopt;
    }
    return name;
}

std::optional<QString> validObjectName(const QString& text) {
    const QString name = text.trimmed();
    // Only lengths 40 and 64 pass: SHA-1 and SHA-256 names in hex.
    if (name.size() != 40 && name.size() != 64)
        return std::nullopt;
    for (const QChar c : name) {
        if (!isAsciiHexDigit(c))
            return std::nullopt;
    }
    // Lower-casing makes comparisons and the short hashes cut from this name uniform.
    return name.toLower();
}

std::optional<Head> head(const QByteArray& bytes) {
    const std::optional<QString> text = decodeUtf8Strictly(bytes);
    if (!text)
        return std::nullopt;
    const QString line = firstLine(*text);
    // A line that starts with "ref:" but fails validation is refused; it is never retried as an
    // object name.
    if (line.startsWith(QLatin1String("ref:"))) {
        const std::optional<QString> ref = symbolicRef(line);
        if (!ref)
            return std::nullopt;
        return Head{Head::Kind::symbolic, *ref};
    }
    const std::optional<QString> object = validObjectName(line);
    if (!object)
        return std::nullopt;
    return Head{Head::Kind::detached, *object};
}

std::optional<QString> gitDirectory(const QByteArray& dotGitFile, const QString& folder) {
    const std::optional<QString> text = decodeUtf8Strictly(dotGitFile);
    if (!text)
        return std::nullopt;
    const QString line = firstLine(*text);
    if (!line.startsWith(QLatin1String("gitdir:")))
        return std::nullopt;
    // `mid(7)` keeps the space after "gitdir:"; the `firstLine` call inside `cleanPathLine` trims
    // it.
    const std::optional<QString> value = cleanPathLine(line.mid(7));
    if (!value)
        return std::nullopt;
    // A relative gitdir is taken from the folder that holds the `.git` file.
    return resolve(*value, folder);
}

std::optional<QString> commonDirectory(const QByteArray& commondirFile,
                                       const QString& gitDirectory) {
    const std::optional<QString> text = decodeUtf8Strictly(commondirFile);
    if (!text)
        return std::nullopt;
    const std::optional<QString> value = cleanPathLine(*text);
    if (!value)
        return std::nullopt;
    const std::optional<QString> path = resolve(*value, gitDirectory);
    // A `commondir` that resolves back to `gitDirectory` itself is refused, as is one that fails
    // to resolve.
    if (path == gitDirectory)
        return std::nullopt;
    return path;
}

std::optional<QString> looseRef(const QByteArray& bytes) {
    const std::optional<QString> text = decodeUtf8Strictly(bytes);
    if (!text)
        return std::nullopt;
    // `validObjectName` trims the whole text, so a trailing newline passes. A second line makes
    // the length wrong, so the file is refused.
    return validObjectName(*text);
}

std::optional<QString> packedRef(const QByteArray& packedRefs, const QString& ref) {
    const std::optional<QString> text = decodeUtf8Strictly(packedRefs);
    if (!text)
        return std::nullopt;
    for (const QString& line : lines(*text)) {
        // The header and the peeled lines below tags.
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('^')))
            continue;
        int start = 0;
        // Leading spaces before the object name are skipped.
        while (start < line.size() && line[start] == QLatin1Char(' '))
            ++start;
        const int space = line.indexOf(QLatin1Char(' '), start);
        // Lines with no space, or with nothing after the first space, are skipped.
        if (space < 0 || space + 1 == line.size())
            continue;
        // The text after the first space is trimmed and compared exactly with `ref`. The first
        // match decides: if its object name is invalid, the result is none, and later lines are
        // not searched.
        if (RemotePath::trimmed(line.mid(space + 1)) == ref)
            return validObjectName(line.mid(start, space - start));
    }
    return std::nullopt;
}

std::optional<QString> remoteHeadBranch(const QByteArray& bytes) {
    const std::optional<QString> text = decodeUtf8Strictly(bytes);
    if (!text)
        return std::nullopt;
    const std::optional<QString> ref = symbolicRef(firstLine(*text));
    if (!ref || !ref->startsWith(remotesPrefix))
        return std::nullopt;
    // "origin/main" → "main"; the remote's name is everything up to the first slash.
    const QString rest = ref->mid(remotesPrefix.size());
    const int slash = rest.indexOf(QLatin1Char('/'));
    // "refs/remotes/origin" leaves "origin" with no slash and is refused. "origin/feature/x" keeps
    // everything after the first slash: "feature/x".
    if (slash < 0 || slash + 1 == rest.size())
        return std::nullopt;
    return rest.mid(slash + 1);
}

} // namespace GitFiles
