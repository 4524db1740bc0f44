// The git probe's parsers over files a server controls: HEAD, loose refs, packed-refs, `.git`
// files, commondir and the remote's HEAD.
#include "FuzzTargets.h"

#include "git/GitFiles.h"
#include "service/RemotePath.h"
#include "service/Utf8.h"

#include <QStringList>

namespace {

// These are the Unicode line ends: LF, VT, FF, CR, NEL and the line and paragraph separators.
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

bool hasLineBreak(const QString& text) {
    for (const QChar c : text) {
        if (isLineBreak(c))
            return true;
    }
    return false;
}

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Accepts 40 or 64 lower-case hex digits, the lengths of SHA-1 and SHA-256 object names; any
// upper-case digit fails.
bool isLowerHexObjectName(const QString& name) {
    if (name.size() != 40 && name.size() != 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// An absolute path with nothing left to fold: it can only name what it spells out.
void checkFoldedAbsolutePath(const QString& path) {
    // These checks rule out empty, "." and ".." components and a trailing slash: "/srv/app"
    // passes, while "/srv//app" and "/srv/./app" fail.
    FUZZ_CHECK(path.startsWith(QLatin1Char('/')));
    FUZZ_CHECK(path.size() > 1);
    FUZZ_CHECK(!path.endsWith(QLatin1Char('/')));
    FUZZ_CHECK(!path.contains(QLatin1String("//")));
    for (const QString& component : path.mid(1).split(QLatin1Char('/'))) {
        FUZZ_CHECK(!component.isEmpty());
        FUZZ_CHECK(component != QLatin1String("."));
        FUZZ_CHECK(component != QLatin1String(".."));
    }
    // Folding it again changes nothing, whatever the base.
    FUZZ_CHECK(GitFiles::resolve(path, QStringLiteral("/elsewhere")) == path);
}

// A checked ref comes back from validRefName unchanged and sits under refs/. It is at most 255
// code points long, with no empty, dot-led or .lock component and no space, control or listed
// special character.
void checkRefName(const QString& ref) {
    FUZZ_CHECK(GitFiles::validRefName(ref) == ref);
    FUZZ_CHECK(ref.startsWith(QLatin1String("refs/")));
    FUZZ_CHECK(!ref.endsWith(QLatin1Char('/')));
    FUZZ_CHECK(!ref.contains(QLatin1String("//")));
    FUZZ_CHECK(ref.toUcs4().size() <= 255);
    for (const QString& component : ref.split(QLatin1Char('/'))) {
        FUZZ_CHECK(!component.isEmpty());
        FUZZ_CHECK(!component.startsWith(QLatin1Char('.')));
        FUZZ_CHECK(!component.endsWith(QLatin1String(".lock")));
    }
    for (const QChar c : ref) {
        FUZZ_CHECK(!c.isSpace());
        FUZZ_CHECK(c.category() != QChar::Other_Control);
        FUZZ_CHECK(!QStringLiteral("\\:?*[~^").contains(c));
    }
    // The probe reads the ref's file inside the git directory: the name never leads out of it.
    const QString file = RemotePath::join(QStringLiteral("/srv/app/.git"), ref);
    FUZZ_CHECK(GitFiles::resolve(file, QStringLiteral("/")) == file);
}

} // namespace

namespace fuzz {

int gitFirstLine(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(bytes(data, size));
    const QString line = GitFiles::firstLine(text);
    // A first line holds no line break and has no space or tab at either end. It is part of the
    // input, and taking it again changes nothing.
    FUZZ_CHECK(!hasLineBreak(line));
    FUZZ_CHECK(line.isEmpty() || (!isSpaceOrTab(line.front()) && !isSpaceOrTab(line.back())));
    FUZZ_CHECK(text.contains(line));
    FUZZ_CHECK(GitFiles::firstLine(line) == line);
    // Text without line breaks is its own first line, once trimmed.
    if (!hasLineBreak(text))
        FUZZ_CHECK(line == RemotePath::trimmed(text));
    return 0;
}

int gitResolve(const uint8_t* data, size_t size) {
    // The input is base, NUL, value. Without a NUL, the whole input is the value, resolved against
    // /srv/app.
    const TwoParts input = twoParts(bytes(data, size), QByteArrayLiteral("/srv/app"));
    const QString base = QString::fromUtf8(input.first);
    const QString value = QString::fromUtf8(input.second);
    const std::optional<QString> path = GitFiles::resolve(value, base);
    // Any result must be a folded absolute path, and an absolute value must resolve the same
    // whatever the base.
    if (path) {
        checkFoldedAbsolutePath(*path);
        if (value.startsWith(QLatin1Char('/')))
            FUZZ_CHECK(GitFiles::resolve(value, QStringLiteral("/other")) == path);
    }
    // With no "." or ".." to fold, the result is the pieces as they stand.
    const QString start =
        value.startsWith(QLatin1Char('/')) ? value : QString(base + QLatin1Char('/') + value);
    // Splitting skips empty parts, so doubled slashes collapse: value a//b on base /srv/app gives
    // the pieces srv, app, a, b and the expected /srv/app/a/b. With no pieces at all, as for an
    // empty base and value, resolve must fail.
    const QStringList pieces = start.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!pieces.contains(QStringLiteral(".")) && !pieces.contains(QStringLiteral(".."))) {
        if (pieces.isEmpty())
            FUZZ_CHECK(!path);
        else
            FUZZ_CHECK(path == QString(QLatin1Char('/') + pieces.join(QLatin1Char('/'))));
    }
    return 0;
}

int gitCleanPathLine(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(bytes(data, size));
    // The cleaned line is the whole first line or nothing; it is never shortened.
    const std::optional<QString> line = GitFiles::cleanPathLine(text);
    const QString first = GitFiles::firstLine(text);
    if (line) {
        FUZZ_CHECK(*line == first);
        FUZZ_CHECK(!line->isEmpty());
        FUZZ_CHECK(!hasLineBreak(*line));
        const QVector<uint> points = line->toUcs4();
        // The limit is in code points, so 1024 characters outside the basic plane make 2048 UTF-16
        // units and still pass.
        FUZZ_CHECK(points.size() <= 1024);
        for (const uint point : points) {
            FUZZ_CHECK(QChar::category(point) != QChar::Other_Control);
            FUZZ_CHECK(QChar::category(point) != QChar::Other_NotAssigned);
        }
        FUZZ_CHECK(GitFiles::cleanPathLine(*line) == line);
    }
    // A first line of printable ASCII within the length limit is always usable.
    bool printableAscii = !first.isEmpty() && first.size() <= 1024;
    // first.size() counts UTF-16 units; for ASCII this equals the code-point count that
    // cleanPathLine limits.
    for (const QChar c : first)
        printableAscii = printableAscii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (printableAscii)
        FUZZ_CHECK(line == first);
    return 0;
}

int gitRefName(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(bytes(data, size));
    const std::optional<QString> ref = GitFiles::validRefName(text);
    if (ref) {
        // A valid ref is the input with its ends trimmed and nothing else changed.
        FUZZ_CHECK(*ref == RemotePath::trimmed(text));
        checkRefName(*ref);
    }
    return 0;
}

int gitObjectName(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    const QString text = QString::fromUtf8(input);
    const std::optional<QString> name = GitFiles::validObjectName(text);
    if (name) {
        FUZZ_CHECK(isLowerHexObjectName(*name));
        // An accepted name is the trimmed input in lower case, so upper-case hex is taken and
        // normalised.
        FUZZ_CHECK(*name == text.trimmed().toLower());
        FUZZ_CHECK(GitFiles::validObjectName(*name) == name);
    }
    // A loose ref file: the same rule over its strictly decoded text.
    const std::optional<QString> loose = GitFiles::looseRef(input);
    // looseRef needs strictly valid UTF-8. For such input fromUtf8 gives the same text, so both
    // parsers must agree.
    if (loose) {
        FUZZ_CHECK(isLowerHexObjectName(*loose));
        FUZZ_CHECK(decodeUtf8Strictly(input).has_value());
        FUZZ_CHECK(loose == name);
    }
    return 0;
}

int gitHead(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    const std::optional<GitFiles::Head> head = GitFiles::head(input);
    // A rejected HEAD checks nothing further. An accepted one must be strict UTF-8 whatever its
    // kind.
    if (!head)
        return 0;
    const std::optional<QString> text = decodeUtf8Strictly(input);
    FUZZ_CHECK(text.has_value());
    const QString line = GitFiles::firstLine(*text);
    // A symbolic HEAD must start with "ref:" and name a valid ref. Any other HEAD must be a
    // lower-case hex object name.
    if (head->kind == GitFiles::Head::Kind::symbolic) {
        FUZZ_CHECK(line.startsWith(QLatin1String("ref:")));
        checkRefName(head->name);
    } else {
        FUZZ_CHECK(!line.startsWith(QLatin1String("ref:")));
        FUZZ_CHECK(isLowerHexObjectName(head->name));
    }
    return 0;
}

int gitGitdirFile(const uint8_t* data, size_t size) {
    const TwoParts input = twoParts(bytes(data, size), QByteArrayLiteral("/srv/wt1"));
    // A missing leading slash is added, so the folder passed in is always absolute.
    QString folder = QString::fromUtf8(input.first);
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    const std::optional<QString> directory = GitFiles::gitDirectory(input.second, folder);
    if (directory) {
        checkFoldedAbsolutePath(*directory);
        const std::optional<QString> text = decodeUtf8Strictly(input.second);
        FUZZ_CHECK(text.has_value());
        // A directory is only accepted from a file whose first line starts with "gitdir:".
        FUZZ_CHECK(GitFiles::firstLine(*text).startsWith(QLatin1String("gitdir:")));
    }
    return 0;
}

int gitCommondir(const uint8_t* data, size_t size) {
    const TwoParts input =
        twoParts(bytes(data, size), QByteArrayLiteral("/srv/main/.git/worktrees/wt1"));
    QString gitDirectory = QString::fromUtf8(input.first);
    if (!gitDirectory.startsWith(QLatin1Char('/')))
        gitDirectory.prepend(QLatin1Char('/'));
    const std::optional<QString> common = GitFiles::commonDirectory(input.second, gitDirectory);
    if (common) {
        checkFoldedAbsolutePath(*common);
        // The common directory found is never the given git directory itself.
        FUZZ_CHECK(*common != gitDirectory);
        FUZZ_CHECK(decodeUtf8Strictly(input.second).has_value());
    }
    return 0;
}

int gitPackedRefs(const uint8_t* data, size_t size) {
    // The input is ref name, NUL, file. Without a NUL, the ref is refs/heads/main.
    const TwoParts input = twoParts(bytes(data, size), QByteArrayLiteral("refs/heads/main"));
    const QString ref = QString::fromUtf8(input.first);
    const QByteArray& packedRefs = input.second;
    const std::optional<QString> object = GitFiles::packedRef(packedRefs, ref);
    const std::optional<QString> text = decodeUtf8Strictly(packedRefs);
    if (object) {
        FUZZ_CHECK(isLowerHexObjectName(*object));
        FUZZ_CHECK(text.has_value());
        // The object comes back in lower case while the file may spell it in upper case, hence the
        // case-insensitive search.
        FUZZ_CHECK(text->contains(*object, Qt::CaseInsensitive));
        FUZZ_CHECK(text->contains(ref));
    }
    // A line naming the ref put in front of the file decides, whatever follows it.
    const bool usableRef = !ref.isEmpty() && ref == RemotePath::trimmed(ref) && !hasLineBreak(ref);
    // Only a non-empty ref with no surrounding space and no line break can be put on a line of its
    // own and read back.
    if (text && usableRef) {
        // A mixed-case hash placed on the ref's own first line must win over anything later and
        // come back lower-cased.
        const QString hash = QStringLiteral("89ABCDEF0123456789abcdef0123456789ABCDEF");
        const QByteArray first = hash.toUtf8() + ' ' + ref.toUtf8() + '\n';
        FUZZ_CHECK(GitFiles::packedRef(first + packedRefs, ref) == hash.toLower());
    }
    return 0;
}

int gitRemoteHead(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    const std::optional<QString> branch = GitFiles::remoteHeadBranch(input);
    if (branch) {
        FUZZ_CHECK(!branch->isEmpty());
        FUZZ_CHECK(decodeUtf8Strictly(input).has_value());
        // The branch is the tail of a valid ref under some remote; any one-letter remote will do.
        checkRefName(QStringLiteral("refs/remotes/o/") + *branch);
    }
    return 0;
}

} // namespace fuzz
