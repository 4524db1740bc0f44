/*
 * Checks the GitFiles parsers for the small files that describe a repository: HEAD, a worktree's
 * .git file, commondir, loose and packed refs, and a remote's HEAD. It also checks the helpers
 * they share for the first line, resolving paths, clean path lines, and ref and object names.
 * Every slot is data-driven: its _data function lists inputs with the expected result, where an
 * empty optional means the input is rejected. No file is read; paths such as /srv/wt1 are plain
 * strings handed in as bases.
 */
#include "git/GitFiles.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTest>

// Lets std::optional<Head> be a QTest column; QCOMPARE also needs equality for Head.
Q_DECLARE_METATYPE(std::optional<GitFiles::Head>)

namespace {

using Head = GitFiles::Head;

// The expected result of every rejected input.
const std::optional<QString> none;

// Used only with ASCII literals, where Latin-1 and UTF-8 agree.
std::optional<QString> text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// Counts in pieces, not UTF-16 units, so 1024 copies of an emoji make 2048 units.
QString repeated(const QString& piece, int count) {
    QString result;
    for (int i = 0; i < count; ++i)
        result += piece;
    return result;
}

// A 40-digit and a 64-digit lowercase hex name, the two lengths validObjectName accepts.
const QString sha1 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString sha256 =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

// The parsers alone, on hand-made bytes.
class GitFilesTest : public QObject {
    Q_OBJECT

private slots:
    // firstLine breaks lines at LF, CR LF, vertical tab, form feed, NEL and the Unicode line and
    // paragraph separators. It skips empty leading lines, then trims spaces and tabs. A line of
    // spaces is not empty, so it is taken and trims to nothing. A no-break space is neither a
    // space nor a tab, so it stays.
    void firstLine_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("a");
        QTest::newRow("blank lines and CR LF first")
            << QStringLiteral("\r\n\r\n \tx y\t \r\nz") << QStringLiteral("x y");
        QTest::newRow("vertical tab, form feed")
            << QStringLiteral("\x0b\x0cx\x0by") << QStringLiteral("x");
        QTest::newRow("NEL") << QStringLiteral("\u0085x\u0085y") << QStringLiteral("x");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("\u2028\u2029x\u2028y") << QStringLiteral("x");
        QTest::newRow("a line of spaces comes first") << QStringLiteral("  \nx") << QString();
        QTest::newRow("only spaces and tabs are trimmed")
            << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0");
        QTest::newRow("nothing") << QString() << QString();
    }
    void firstLine() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(GitFiles::firstLine(input), expected);
    }

    // resolve joins a relative value to base and normalises it: empty and . components drop, and
    // .. removes the last component. From /srv/wt1, ../main/.git/worktrees/wt1 climbs to /srv and
    // then descends to /srv/main/.git/worktrees/wt1. Climbing above the root anywhere rejects the
    // value even if it descends later, and so does a result that is the root itself.
    void resolve_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("base");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("worktree") << QStringLiteral("../main/.git/worktrees/wt1")
                                  << QStringLiteral("/srv/wt1")
                                  << text("/srv/main/.git/worktrees/wt1");
        QTest::newRow("absolute ignores base")
            << QStringLiteral("/a/./b//c/") << QStringLiteral("/x") << text("/a/b/c");
        QTest::newRow("relative from root")
            << QStringLiteral("a") << QStringLiteral("/") << text("/a");
        QTest::newRow("down and up again")
            << QStringLiteral("x/../y") << QStringLiteral("/b") << text("/b/y");
        // From /a, the first .. reaches the root and the second climbs above it.
        QTest::newRow("climbs above the root")
            << QStringLiteral("../../x") << QStringLiteral("/a") << none;
        QTest::newRow("climbs above, then down")
            << QStringLiteral("/../a") << QStringLiteral("/") << none;
        QTest::newRow("back to the root is nothing")
            << QStringLiteral("a/../..") << QStringLiteral("/b") << none;
        QTest::newRow("the root itself") << QStringLiteral("/") << QStringLiteral("/x") << none;
        // Only . and .. are special; ... is an ordinary name.
        QTest::newRow("dots stay in names")
            << QStringLiteral("...") << QStringLiteral("/a") << text("/a/...");
    }
    void resolve() {
        QFETCH(QString, value);
        QFETCH(QString, base);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::resolve(value, base), expected);
    }

    // cleanPathLine takes the first line trimmed of spaces and tabs, and keeps spaces inside it.
    // It rejects an empty result, more than 1024 characters, a tab inside, and any other control
    // character, DEL, C1 control, unassigned code point or lone surrogate. The limit counts code
    // points, so 1024 emoji, which are 2048 UTF-16 units, still pass.
    void cleanPathLine_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("trimmed first line") << QStringLiteral("  /a/b \t\r\n/c") << text("/a/b");
        QTest::newRow("spaces inside stay") << QStringLiteral("../my repo") << text("../my repo");
        QTest::newRow("empty") << QStringLiteral(" \t") << none;
        QTest::newRow("1,024 characters") << repeated(QStringLiteral("a"), 1024)
                                          << std::optional(repeated(QStringLiteral("a"), 1024));
        QTest::newRow("1,025 characters") << repeated(QStringLiteral("a"), 1025) << none;
        QTest::newRow("1,024 characters outside the BMP count once")
            << repeated(QStringLiteral("😀"), 1024)
            << std::optional(repeated(QStringLiteral("😀"), 1024));
        QTest::newRow("tab inside") << QStringLiteral("/a\tb") << none;
        QTest::newRow("control character") << QStringLiteral("/a\x01") << none;
        QTest::newRow("DEL") << QStringLiteral("/a\x7f") << none;
        QTest::newRow("C1 control") << QStringLiteral("/a\u0090") << none;
        QTest::newRow("unassigned") << QStringLiteral("/a\u0378") << none;
        QTest::newRow("unassigned outside the BMP")
            << QString::fromUcs4(U"/a\U000E0080", 3) << none;
        QTest::newRow("lone surrogate") << (QStringLiteral("/a") + QChar(0xD800)) << none;
        // Private-use code points are assigned, so they pass where unassigned ones fail.
        QTest::newRow("private use is assigned")
            << QStringLiteral("/a\ue000") << std::optional(QStringLiteral("/a\ue000"));
    }
    void cleanPathLine() {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::cleanPathLine(value), expected);
    }

    // validRefName trims surrounding spaces and tabs, then requires refs/ in front, at most 255
    // characters and no empty component. No component may start with a dot or end in .lock, and no
    // whitespace, control or unassigned character may appear anywhere. Non-ASCII letters are
    // allowed. refs/heads/ is 11 characters, so 244 more make 255 and pass, while 245 more fail.
    void validRefName_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("branch") << QStringLiteral(" \trefs/heads/main\t ")
                                << text("refs/heads/main");
        QTest::newRow("nested branch")
            << QStringLiteral("refs/heads/feature/x-1.2_b") << text("refs/heads/feature/x-1.2_b");
        QTest::newRow("non-ASCII branch") << QStringLiteral("refs/heads/größe")
                                          << std::optional(QStringLiteral("refs/heads/größe"));
        QTest::newRow("255 characters")
            << (QStringLiteral("refs/heads/") + repeated(QStringLiteral("b"), 244))
            << std::optional(
                   QString(QStringLiteral("refs/heads/") + repeated(QStringLiteral("b"), 244)));
        QTest::newRow("256 characters")
            << (QStringLiteral("refs/heads/") + repeated(QStringLiteral("b"), 245)) << none;
        QTest::newRow("no refs/ in front") << QStringLiteral("heads/main") << none;
        QTest::newRow("refs alone") << QStringLiteral("refs") << none;
        QTest::newRow("trailing slash") << QStringLiteral("refs/heads/") << none;
        QTest::newRow("doubled slash") << QStringLiteral("refs//heads/main") << none;
        QTest::newRow("component begins with a dot")
            << QStringLiteral("refs/heads/.hidden") << none;
        QTest::newRow("dot-dot component") << QStringLiteral("refs/heads/../../config") << none;
        QTest::newRow("component ends in .lock") << QStringLiteral("refs/heads/topic.lock") << none;
        QTest::newRow(".lock inside is fine")
            << QStringLiteral("refs/heads/a.lockb") << text("refs/heads/a.lockb");
        QTest::newRow("space") << QStringLiteral("refs/heads/my branch") << none;
        QTest::newRow("no-break space") << QStringLiteral("refs/heads/a\u00a0b") << none;
        QTest::newRow("newline") << QStringLiteral("refs/heads/a\nb") << none;
        QTest::newRow("line separator") << QStringLiteral("refs/heads/a\u2028b") << none;
        QTest::newRow("control character") << QStringLiteral("refs/heads/a\x1b") << none;
        QTest::newRow("unassigned") << QStringLiteral("refs/heads/a\u0378") << none;
        // addRow builds each row name from the character itself, and each character sits between
        // two letters of an otherwise valid name.
        for (const char* bad : {"\\", ":", "?", "*", "[", "~", "^"})
            QTest::addRow("contains %s", bad)
                << (QStringLiteral("refs/heads/a") + QLatin1String(bad) + QStringLiteral("b"))
                << none;
    }
    void validRefName() {
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::validRefName(input), expected);
    }

    // validObjectName trims whitespace and line breaks around the value, then accepts exactly 40
    // or 64 ASCII hex digits and returns them lower-cased. A full-width zero is a digit in Unicode
    // but not hex here.
    void validObjectName_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("40 digits") << sha1 << std::optional(sha1);
        QTest::newRow("64 digits") << sha256 << std::optional(sha256);
        QTest::newRow("upper case") << sha1.toUpper() << std::optional(sha1);
        QTest::newRow("whitespace and newlines around")
            << (QStringLiteral("\r\n \t") + sha1 + QStringLiteral("\n\n")) << std::optional(sha1);
        QTest::newRow("39 digits") << sha1.left(39) << none;
        QTest::newRow("41 digits") << (sha1 + QStringLiteral("0")) << none;
        QTest::newRow("63 digits") << sha256.left(63) << none;
        QTest::newRow("65 digits") << (sha256 + QStringLiteral("0")) << none;
        QTest::newRow("not hexadecimal") << (sha1.left(39) + QStringLiteral("g")) << none;
        QTest::newRow("full-width digit") << (sha1.left(39) + QStringLiteral("\uff10")) << none;
        QTest::newRow("space inside")
            << (sha1.left(20) + QStringLiteral(" ") + sha1.mid(21)) << none;
        QTest::newRow("ref line") << QStringLiteral("ref: refs/heads/main") << none;
    }
    void validObjectName() {
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::validObjectName(input), expected);
    }

    // head rejects bytes that are not valid UTF-8 and reads the first non-empty line. Either ref:,
    // with an optional space, followed by a valid ref name gives a symbolic Head, or an object
    // name gives a detached one in lower case. Later lines are ignored. An invalid ref name after
    // ref: yields nothing.
    void head_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<Head>>("expected");
        QTest::newRow("symbolic") << QByteArray("ref: refs/heads/main\n")
                                  << std::optional(Head{Head::Kind::symbolic,
                                                        QStringLiteral("refs/heads/main")});
        QTest::newRow("no space, CR LF, later lines ignored")
            << QByteArray("\r\nref:refs/heads/dev\r\nref: refs/heads/other\r\n")
            << std::optional(Head{Head::Kind::symbolic, QStringLiteral("refs/heads/dev")});
        QTest::newRow("detached, upper case") << sha1.toUpper().toLatin1() + "\n"
                                              << std::optional(Head{Head::Kind::detached, sha1});
        QTest::newRow("invalid ref") << QByteArray("ref: refs/heads/.x\n") << std::optional<Head>();
        QTest::newRow("neither") << QByteArray("main\n") << std::optional<Head>();
        QTest::newRow("not UTF-8")
            << QByteArray("ref: refs/heads/caf\xe9\n") << std::optional<Head>();
        QTest::newRow("empty") << QByteArray() << std::optional<Head>();
    }
    void head() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<Head>, expected);
        QCOMPARE(GitFiles::head(bytes), expected);
    }

    // gitDirectory reads a worktree's .git file. The key must be gitdir: in lower case; the value
    // is trimmed of spaces and the line break, normalised, and resolved against the base given
    // below. A control character, an empty value or invalid UTF-8 gives nothing. From /srv/wt1,
    // ../../../../x climbs above the root at its third .., so it is rejected.
    void gitDirectory_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("relative") << QByteArray("gitdir: ../main/.git/worktrees/wt1\n")
                                  << text("/srv/main/.git/worktrees/wt1");
        QTest::newRow("absolute, spaces and CR LF")
            << QByteArray("gitdir:   /data/./repos/x.git  \r\n") << text("/data/repos/x.git");
        QTest::newRow("climbs above the root") << QByteArray("gitdir: ../../../../x\n") << none;
        QTest::newRow("empty value") << QByteArray("gitdir:\n") << none;
        QTest::newRow("other key") << QByteArray("worktree: /x\n") << none;
        QTest::newRow("upper-case key") << QByteArray("GITDIR: /x\n") << none;
        QTest::newRow("control character") << QByteArray("gitdir: /x\x01y\n") << none;
        QTest::newRow("not UTF-8") << QByteArray("gitdir: /caf\xe9\n") << none;
    }
    void gitDirectory() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        // The worktree the .git file sits in; relative values resolve from here.
        QCOMPARE(GitFiles::gitDirectory(bytes, QStringLiteral("/srv/wt1")), expected);
    }

    // commondir is resolved against the worktree's own git directory, given below: ../.. from
    // /srv/main/.git/worktrees/wt1 gives /srv/main/.git. A value that resolves back to that same
    // directory, whether written as . or as its full path with a trailing slash, is refused, and
    // so is an empty one.
    void commonDirectory_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("what git writes") << QByteArray("../..\n") << text("/srv/main/.git");
        QTest::newRow("absolute") << QByteArray("/srv/other.git") << text("/srv/other.git");
        QTest::newRow("itself") << QByteArray(".\n") << none;
        QTest::newRow("itself, spelled out") << QByteArray("/srv/main/.git/worktrees/wt1/") << none;
        // The base has five components, so six .. climb above the root.
        QTest::newRow("above the root") << QByteArray("../../../../../..") << none;
        QTest::newRow("empty") << QByteArray("\n") << none;
    }
    void commonDirectory() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        // The worktree's git directory, from which commondir's relative values resolve.
        QCOMPARE(GitFiles::commonDirectory(bytes, QStringLiteral("/srv/main/.git/worktrees/wt1")),
                 expected);
    }

    // looseRef takes the whole content as one object name. A trailing newline or none at all is
    // fine, but a second line makes it fail instead of being ignored as in head. A symbolic ref is
    // refused, not followed.
    void looseRef_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("hash and newline") << sha1.toLatin1() + "\n" << std::optional(sha1);
        QTest::newRow("SHA-256") << sha256.toLatin1() << std::optional(sha256);
        QTest::newRow("symbolic ref") << QByteArray("ref: refs/heads/main\n") << none;
        QTest::newRow("two lines") << sha1.toLatin1() + "\n" + sha1.toLatin1() << none;
        QTest::newRow("not UTF-8") << sha1.toLatin1() + "\xff" << none;
    }
    void looseRef() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::looseRef(bytes), expected);
    }

    // b is a second name: the first one upper-cased with every 0 turned into F. It comes back as
    // lowerB, so packedRef lower-cases the hash it returns.
    void packedRef_data() {
        const QByteArray a = sha1.toLatin1();
        const QByteArray b = sha1.toUpper().toLatin1().replace('0', 'F');
        const QByteArray lowerB = b.toLower();
        // Lines starting with # or ^ are not refs. A ref line is a hash, then a space, then
        // optionally more spaces and tabs, then the exact name with trailing spaces, tabs or CR LF
        // allowed; a tab alone may not separate the two. Lines without a name are skipped, and
        // invalid UTF-8 anywhere rejects the whole file.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<std::optional<QString>>("expected");
        // A header comment, three refs and a peeled ^ line after the tag: main is the middle ref,
        // with the upper-case name b.
        QTest::newRow("as git writes it")
            << "# pack-refs with: peeled fully-peeled sorted \n" + a + " refs/heads/feature\n" + b +
                   " refs/heads/main\n" + a + " refs/tags/v1\n^" + b + "\n"
            << QStringLiteral("refs/heads/main") << std::optional(QString::fromLatin1(lowerB));
        QTest::newRow("a prefix of the name is no match")
            << a + " refs/heads/main-old\n"
            << QStringLiteral("refs/heads/main") << none;
        QTest::newRow("peeled line is not a ref") << "^" + a + " refs/heads/main\n"
                                                  << QStringLiteral("refs/heads/main") << none;
        QTest::newRow("comment is not a ref") << "#" + a + " refs/heads/main\n"
                                              << QStringLiteral("refs/heads/main") << none;
        QTest::newRow("leading spaces, spaces and tabs around the name, CR LF")
            << "  " + a + "  \trefs/heads/main \t\r\n"
            << QStringLiteral("refs/heads/main") << std::optional(sha1);
        // The first line naming the ref decides: its invalid hash gives nothing, and the valid
        // line after it is never used.
        QTest::newRow("the first matching line decides, even when broken")
            << "xyz refs/heads/main\n" + a + " refs/heads/main\n"
            << QStringLiteral("refs/heads/main") << none;
        // The hash with a trailing space and the bare hash both lack a name, so the third line is
        // the match.
        QTest::newRow("a line without a name is skipped")
            << a + " \n" + a + "\n" + a + " refs/heads/main" << QStringLiteral("refs/heads/main")
            << std::optional(sha1);
        QTest::newRow("tab is not the separator") << a + "\trefs/heads/main\n"
                                                  << QStringLiteral("refs/heads/main") << none;
        QTest::newRow("not UTF-8") << a + " refs/heads/main\n\xff\n"
                                   << QStringLiteral("refs/heads/main") << none;
        QTest::newRow("empty") << QByteArray() << QStringLiteral("refs/heads/main") << none;
    }
    void packedRef() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ref);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::packedRef(bytes, ref), expected);
    }

    // remoteHeadBranch reads a remote's HEAD file: ref:, with or without a space, then a valid
    // name made of refs/remotes/, a remote name, a slash and a branch. It returns the branch,
    // which may itself contain slashes. Any remote name is accepted. A missing branch, a ref
    // outside refs/remotes/, a hash or invalid UTF-8 gives nothing.
    void remoteHeadBranch_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("main") << QByteArray("ref: refs/remotes/origin/main\n") << text("main");
        QTest::newRow("slash in the branch")
            << QByteArray("ref: refs/remotes/origin/release/2.x\n") << text("release/2.x");
        QTest::newRow("other remote name")
            << QByteArray("ref:refs/remotes/up/trunk") << text("trunk");
        QTest::newRow("remote without branch") << QByteArray("ref: refs/remotes/origin\n") << none;
        QTest::newRow("not a remote ref") << QByteArray("ref: refs/heads/main\n") << none;
        QTest::newRow("invalid ref") << QByteArray("ref: refs/remotes/origin/a b\n") << none;
        QTest::newRow("a hash") << sha1.toLatin1() << none;
        QTest::newRow("not UTF-8") << QByteArray("ref: refs/remotes/origin/\xe9\n") << none;
    }
    void remoteHeadBranch() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(GitFiles::remoteHeadBranch(bytes), expected);
    }
};

VORREL_TEST(GitFilesTest)
#include "GitFilesTest.moc"
