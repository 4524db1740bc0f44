/*
 * Tests RemoteFile and its helpers without a server. It covers how permissions, size and time are
 * formatted, how the extension is found and checked against the non-text list, how the JSON stored
 * form round-trips, and which malformed JSON is refused. It also checks how a NameRecord becomes a
 * RemoteFile under a folder, and how sortFoldersFirst orders entries under different default
 * locales. Most checks are data-driven: a _data slot adds one row per case, and the matching slot
 * fetches the columns and checks a single call.
 */
#include "service/RemoteFile.h"
#include "service/DisplayFormat.h"
#include "service/NameRecord.h"
#include "service/RemotePath.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

class RemoteFileTest : public QObject {
    Q_OBJECT

private slots:
    // Only the nine rwx bits are shown; type, set-uid and sticky bits never appear. 0100421 shows
    // how: owner 4 gives r--, group 2 gives -w-, others 1 gives --x.
    void permissionText_data() {
        QTest::addColumn<std::optional<quint32>>("mode");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("file 755") << std::optional<quint32>(0100755)
                                  << std::optional<QString>(QStringLiteral("rwxr-xr-x"));
        QTest::newRow("set-uid hidden")
            << std::optional<quint32>(04755) << std::optional<QString>(QStringLiteral("rwxr-xr-x"));
        QTest::newRow("sticky folder") << std::optional<quint32>(041777)
                                       << std::optional<QString>(QStringLiteral("rwxrwxrwx"));
        QTest::newRow("every bit odd") << std::optional<quint32>(0100421)
                                       << std::optional<QString>(QStringLiteral("r---w---x"));
        QTest::newRow("zero") << std::optional<quint32>(0)
                              << std::optional<QString>(QStringLiteral("---------"));
        // An absent mode gives no text at all, unlike a zero mode, which gives all dashes.
        QTest::newRow("absent") << std::optional<quint32>() << std::optional<QString>();
    }
    void permissionText() {
        QFETCH(std::optional<quint32>, mode);
        QFETCH(std::optional<QString>, text);
        // RemoteFile is built in member order: path, name, isDirectory, size, permissions,
        // modifiedAt; only the mode matters here.
        RemoteFile file{QStringLiteral("/f"), QStringLiteral("f"), false, {}, mode, {}};
        QCOMPARE(file.permissionText(), text);
    }

    // Sizes use units of 1000 (70000 is 70 KB) and round to the nearest unit, so 1500 becomes 2 KB
    // and 999999 becomes 1 MB rather than 1000 KB. Megabytes show at most one decimal (5242880 is
    // 5.2 MB, and 6000000 drops the .0), gigabytes two. Zero reads "Zero KB", and 1 takes the
    // singular.
    void byteCount_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << QStringLiteral("Zero KB");
        QTest::newRow("one") << quint64(1) << QStringLiteral("1 byte");
        QTest::newRow("bytes") << quint64(999) << QStringLiteral("999 bytes");
        QTest::newRow("kilobytes") << quint64(70000) << QStringLiteral("70 KB");
        QTest::newRow("kilobytes rounded") << quint64(1500) << QStringLiteral("2 KB");
        QTest::newRow("rolls over to MB") << quint64(999999) << QStringLiteral("1 MB");
        QTest::newRow("editor limit") << quint64(5242880) << QStringLiteral("5.2 MB");
        QTest::newRow("whole MB") << quint64(6000000) << QStringLiteral("6 MB");
        QTest::newRow("gigabytes") << quint64(1530000000) << QStringLiteral("1.53 GB");
    }
    void byteCount() {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DisplayFormat::byteCount(bytes), text);
    }

    // A folder gets no size text even when the server reports a size, and so does a file with no
    // size; only a known file size is formatted, zero included.
    void sizeText() {
        RemoteFile folder{QStringLiteral("/d"), QStringLiteral("d"), true, 4096, 040755, {}};
        QCOMPARE(folder.sizeText(), std::nullopt);
        RemoteFile empty{QStringLiteral("/e"), QStringLiteral("e"), false, 0, 0100644, {}};
        QCOMPARE(empty.sizeText(), std::optional<QString>(QStringLiteral("Zero KB")));
        RemoteFile unsized{QStringLiteral("/u"), QStringLiteral("u"), false, {}, {}, {}};
        QCOMPARE(unsized.sizeText(), std::nullopt);
    }

    void relativeDate_data() {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << QStringLiteral("now");
        QTest::newRow("seconds ago") << qint64(-5) << QStringLiteral("5 seconds ago");
        QTest::newRow("one minute") << qint64(-60) << QStringLiteral("1 minute ago");
        QTest::newRow("hours ago") << qint64(-3 * 3600 - 10) << QStringLiteral("3 hours ago");
        QTest::newRow("yesterday") << qint64(-30 * 3600) << QStringLiteral("yesterday");
        QTest::newRow("days ago") << qint64(-3 * 86400) << QStringLiteral("3 days ago");
        QTest::newRow("last week") << qint64(-8 * 86400) << QStringLiteral("last week");
        QTest::newRow("future") << qint64(2 * 86400 + 60) << QStringLiteral("in 2 days");
    }
    // Rows trace the thresholds: ten seconds past three hours still reads "3 hours ago", 30 hours
    // back reads "yesterday", 8 days back reads "last week", and a future time says "in" instead
    // of "ago".
    void relativeDate() {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QString, text);
        // A fixed reference time keeps the expected phrases independent of the clock.
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        QCOMPARE(DisplayFormat::relativeDate(now.addSecs(offsetSeconds), now), text);
    }

    // One month or year back reads "last month" or "last year"; more reads as a count.
    void relativeDateInLargerUnits() {
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
        QCOMPARE(DisplayFormat::relativeDate(now.addMonths(-1), now), QStringLiteral("last month"));
        QCOMPARE(DisplayFormat::relativeDate(now.addMonths(-5), now),
                 QStringLiteral("5 months ago"));
        QCOMPARE(DisplayFormat::relativeDate(now.addYears(-1), now), QStringLiteral("last year"));
        QCOMPARE(DisplayFormat::relativeDate(now.addYears(-3).addDays(-2), now),
                 QStringLiteral("3 years ago"));
        const RemoteFile file{QStringLiteral("/f"), QStringLiteral("f"), false, {}, {},
                              now.addDays(-1)};
        QCOMPARE(file.modifiedText(now), std::optional<QString>(QStringLiteral("yesterday")));
        // A default RemoteFile has no modification time, so there is nothing to show.
        QCOMPARE(RemoteFile().modifiedText(now), std::nullopt);
    }

    // The extension is the text after the last dot, with its case kept; a leading dot alone, no
    // dot, or a trailing dot gives none. The non-text check lowercases first, so "JPG" matches,
    // while "txt" is not in the set.
    void extension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("nonText");
        QTest::newRow("plain") << QStringLiteral("notes.txt") << QStringLiteral("txt") << false;
        QTest::newRow("last dot wins")
            << QStringLiteral("site.tar.gz") << QStringLiteral("gz") << true;
        QTest::newRow("upper case") << QStringLiteral("Photo.JPG") << QStringLiteral("JPG") << true;
        QTest::newRow("dot file") << QStringLiteral(".bashrc") << QString() << false;
        QTest::newRow("no dot") << QStringLiteral("Makefile") << QString() << false;
        QTest::newRow("trailing dot") << QStringLiteral("odd.") << QString() << false;
        QTest::newRow("dot file with extension")
            << QStringLiteral(".config.db") << QStringLiteral("db") << true;
    }
    void extension() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, nonText);
        const RemoteFile file{QLatin1Char('/') + name, name, false, {}, {}, {}};
        QCOMPARE(file.pathExtension(), extension);
        QCOMPARE(RemoteFile::nonTextExtensions().contains(file.pathExtension().toLower()), nonText);
    }

    void nonTextExtensionsHasItsSixtyThreeMembers() {
        // Pins the size of the non-text set, so adding or removing an extension fails here until
        // the count changes too.
        QCOMPARE(RemoteFile::nonTextExtensions().size(), 63);
    }

    // There are four cases: every field set, only the required ones, and two sizes a double cannot
    // hold exactly. Each must decode to an equal RemoteFile with the same hash, so the stored form
    // must keep every digit of a size.
    void storedFormRoundTrips() {
        const RemoteFile full{QStringLiteral("/srv/a b.txt"),
                              QStringLiteral("a b.txt"),
                              false,
                              quint64(1) << 40,
                              0100644,
                              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
        const RemoteFile bare{QStringLiteral("/srv/d"), QStringLiteral("d"), true, {}, {}, {}};
        // Sizes JSON numbers don't carry exactly (a sparse file, or a server's lie).
        const RemoteFile beyondDouble{
            QStringLiteral("/srv/s"), QStringLiteral("s"), false, (quint64(1) << 53) + 1, {}, {}};
        const RemoteFile largest{
            QStringLiteral("/srv/l"), QStringLiteral("l"), false, ~quint64(0), {}, {}};
        for (const RemoteFile& file : {full, bare, beyondDouble, largest}) {
            const QByteArray json = QJsonDocument(file.toJson()).toJson();
            const auto decoded = RemoteFile::fromJson(QJsonDocument::fromJson(json).object());
            QVERIFY(decoded);
            QCOMPARE(*decoded, file);
            QCOMPARE(qHash(*decoded), qHash(file));
        }
        // Absent optional fields are left out rather than written as null; keys() lists the rest
        // in sorted order.
        const QJsonObject bareJson = bare.toJson();
        QCOMPARE(bareJson.keys(), (QStringList{QStringLiteral("isDirectory"),
                                               QStringLiteral("name"), QStringLiteral("path")}));
        // Dates are seconds since 2001-01-01 UTC.
        QCOMPARE(full.toJson().value(QStringLiteral("modifiedAt")).toDouble(),
                 1700000000.0 - 978307200.0);
    }

    // Names are bytes on the server and need not be UTF-8: each keeps its bytes, reads with
    // U+FFFD where they are not text, and no two become one.
    void namesThatAreNotUtf8KeepTheirBytes() {
        const QList<QByteArray> names{"caf\xC3\xA9",
                                      "caf\xE9",
                                      "caf\xE8",
                                      "caf\xEF\xBF\xBD",
                                      "caf?",
                                      "\xFF\xFE",
                                      "cut\xC3",
                                      "\xED\xA0\x80",
                                      "\xF4\x90\x80\x80",
                                      "\xC0\xAF",
                                      "\xF0\x9F\x98\x80\xE9"};
        // Collects every resulting path; the size check after the loop fails if two different byte
        // names produced the same path text.
        QSet<QString> paths;
        for (const QByteArray& name : names) {
            const auto file =
                NameRecord{name, {}, 1, 0100644, {}}.toRemoteFile(QStringLiteral("/srv"));
            QVERIFY(file);
            // Each name must come back byte for byte through toWire, both alone and joined to the
            // folder.
            QCOMPARE(RemotePath::toWire(file->name), name);
            QCOMPARE(RemotePath::toWire(file->path), "/srv/" + name);
            const QString readable = RemotePath::readable(file->name);
            // The readable form must hold no low surrogate from U+DC00 to U+DDFF; the check after
            // the loop shows a stray byte appearing as U+FFFD instead.
            QVERIFY(std::none_of(readable.begin(), readable.end(), [](QChar c) {
                return c.isLowSurrogate() && c.unicode() < 0xDE00;
            }));
            paths.insert(file->path);

            const QByteArray json = QJsonDocument(file->toJson()).toJson();
            // The JSON bytes must be valid UTF-8, which decoding and re-encoding leaves unchanged
            // only if they are.
            QVERIFY(QString::fromUtf8(json).toUtf8() == json);
            const auto decoded = RemoteFile::fromJson(QJsonDocument::fromJson(json).object());
            QVERIFY(decoded);
            QCOMPARE(*decoded, *file);
        }
        QCOMPARE(paths.size(), names.size());
        QCOMPARE(RemotePath::readable(RemotePath::fromWire("caf\xE9.txt")),
                 QStringLiteral("caf\uFFFD.txt"));

        // Bytes that are not the readable name's own are refused.
        QJsonObject forged =
            NameRecord{"caf\xE9", {}, {}, {}, {}}.toRemoteFile(QStringLiteral("/srv"))->toJson();
        // The stored form keeps the raw name under nameBytes; this overwrites it while name and
        // path stay as they were.
        forged.insert(QStringLiteral("nameBytes"), QStringLiteral("Li4="));
        QCOMPARE(RemoteFile::fromJson(forged), std::nullopt);
    }

    // Every row is valid JSON, so fromJson gets an object and must reject it for its content. A
    // required key is missing, a value has the wrong type or sign or is fractional, or a number is
    // out of range: a mode of 2^32 overflows quint32, a size of 2^64 overflows quint64, and 1e300
    // seconds is beyond any date.
    void storedFormRejectsMissingOrMistypedFields_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no path") << QByteArray(R"({"name":"a","isDirectory":false})");
        QTest::newRow("no name") << QByteArray(R"({"path":"/a","isDirectory":false})");
        QTest::newRow("no isDirectory") << QByteArray(R"({"path":"/a","name":"a"})");
        QTest::newRow("string size")
            << QByteArray(R"({"path":"/a","name":"a","isDirectory":false,"size":"1"})");
        QTest::newRow("negative size")
            << QByteArray(R"({"path":"/a","name":"a","isDirectory":false,"size":-1})");
        QTest::newRow("fractional mode")
            << QByteArray(R"({"path":"/a","name":"a","isDirectory":false,"permissions":1.5})");
        QTest::newRow("mode too large") << QByteArray(
            R"({"path":"/a","name":"a","isDirectory":false,"permissions":4294967296})");
        QTest::newRow("date text")
            << QByteArray(R"({"path":"/a","name":"a","isDirectory":false,"modifiedAt":"today"})");
        QTest::newRow("date beyond the year 9999")
            << QByteArray(R"({"path":"/a","name":"a","isDirectory":false,"modifiedAt":1e300})");
        QTest::newRow("size of 2^64") << QByteArray(
            R"({"path":"/a","name":"a","isDirectory":false,"size":18446744073709551616})");
    }
    void storedFormRejectsMissingOrMistypedFields() {
        QFETCH(QByteArray, json);
        QCOMPARE(RemoteFile::fromJson(QJsonDocument::fromJson(json).object()), std::nullopt);
    }

    void equalityCoversEveryFieldButIdentityIsThePath() {
        const RemoteFile a{QStringLiteral("/x"),
                           QStringLiteral("x"),
                           false,
                           1,
                           0100644,
                           QDateTime::fromSecsSinceEpoch(100, Qt::UTC)};
        RemoteFile touched = a;
        // Equality compares every field, yet id() is unchanged by a new time, so the same entry
        // with an updated time can be told from a different entry.
        touched.modifiedAt = QDateTime::fromSecsSinceEpoch(101, Qt::UTC);
        QVERIFY(a != touched);
        QCOMPARE(a.id(), touched.id());
        RemoteFile unsized = a;
        unsized.size.reset();
        QVERIFY(a != unsized);
        RemoteFile zeroSized = a;
        zeroSized.size = 0;
        // An absent size and a zero size are different values: they must compare unequal and hash
        // differently, so a set of RemoteFiles keeps both.
        QVERIFY(unsized != zeroSized);
        QVERIFY(qHash(unsized) != qHash(zeroSized));
    }

    // An empty path column means toRemoteFile must return nothing. ".", "..", and names holding
    // "/" or a NUL byte are dropped, while spaces and leading dots are kept as given.
    void nameRecordRules_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("longName");
        QTest::addColumn<std::optional<quint32>>("mode");
        QTest::addColumn<QString>("path"); // empty: the record is dropped
        QTest::addColumn<bool>("isDirectory");
        const std::optional<quint32> none;
        QTest::newRow("dot") << QStringLiteral("/srv") << QByteArray(".")
                             << QByteArray("drwxr-xr-x") << none << QString() << false;
        QTest::newRow("dot dot") << QStringLiteral("/srv") << QByteArray("..")
                                 << QByteArray("drwxr-xr-x") << none << QString() << false;
        QTest::newRow("slash") << QStringLiteral("/srv") << QByteArray("a/b") << QByteArray()
                               << none << QString() << false;
        QTest::newRow("nul") << QStringLiteral("/srv") << QByteArray("a\0b", 3) << QByteArray()
                             << none << QString() << false;
        QTest::newRow("spaces stay") << QStringLiteral("/srv") << QByteArray("  ") << QByteArray()
                                     << none << QStringLiteral("/srv/  ") << false;
        QTest::newRow("dot file stays")
            << QStringLiteral("/srv") << QByteArray(".env") << QByteArray() << none
            << QStringLiteral("/srv/.env") << false;
        // Joining under "/" adds no second slash, while "/home/" keeps its own slash and gains
        // another, giving "/home//alice".
        QTest::newRow("root") << QStringLiteral("/") << QByteArray("etc") << QByteArray()
                              << std::optional<quint32>(040755) << QStringLiteral("/etc") << true;
        QTest::newRow("trailing slash")
            << QStringLiteral("/home/") << QByteArray("alice") << QByteArray()
            << std::optional<quint32>(040700) << QStringLiteral("/home//alice") << true;
        // When a mode is present it decides the kind, even against a long name starting with "d";
        // a symbolic link's mode, type 0120000, is not a folder.
        QTest::newRow("file by mode")
            << QStringLiteral("/h") << QByteArray("f") << QByteArray("drwx")
            << std::optional<quint32>(0100644) << QStringLiteral("/h/f") << false;
        QTest::newRow("link by mode")
            << QStringLiteral("/h") << QByteArray("l") << QByteArray()
            << std::optional<quint32>(0120777) << QStringLiteral("/h/l") << false;
        // Without a mode, only a long name starting with a lowercase "d" marks a folder; "-", "l",
        // "D" and an empty long name all give a file.
        QTest::newRow("folder by long name")
            << QStringLiteral("/h") << QByteArray("d") << QByteArray("drwxr-xr-x 2 a a") << none
            << QStringLiteral("/h/d") << true;
        QTest::newRow("file by long name")
            << QStringLiteral("/h") << QByteArray("f") << QByteArray("-rw-r--r-- 1 a a") << none
            << QStringLiteral("/h/f") << false;
        QTest::newRow("link by long name")
            << QStringLiteral("/h") << QByteArray("l") << QByteArray("lrwxrwxrwx 1 a a") << none
            << QStringLiteral("/h/l") << false;
        QTest::newRow("upper-case D is no folder")
            << QStringLiteral("/h") << QByteArray("x") << QByteArray("Drwx") << none
            << QStringLiteral("/h/x") << false;
        QTest::newRow("empty long name") << QStringLiteral("/h") << QByteArray("e") << QByteArray()
                                         << none << QStringLiteral("/h/e") << false;
    }
    void nameRecordRules() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, longName);
        QFETCH(std::optional<quint32>, mode);
        QFETCH(QString, path);
        QFETCH(bool, isDirectory);
        // Every row uses size 12 and the same time, so the checks below show those pass through
        // unchanged whatever the name.
        const NameRecord record{name, longName, 12, mode, 1700000000};
        const auto file = record.toRemoteFile(folder);
        if (path.isEmpty()) {
            QVERIFY(!file);
            return;
        }
        QVERIFY(file);
        QCOMPARE(file->path, path);
        // The expected name is RemotePath::fromWire of the bytes, which keeps names that are not
        // UTF-8 exact.
        QCOMPARE(file->name, RemotePath::fromWire(name));
        QCOMPARE(file->isDirectory, isDirectory);
        QCOMPARE(file->permissions, mode);
        QCOMPARE(file->size, std::optional<quint64>(12));
        QCOMPARE(file->modifiedAt,
                 std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)));
    }

    void foldersFirstThenNameIgnoringCaseStable_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    }
    void foldersFirstThenNameIgnoringCaseStable() {
        QFETCH(QLocale, locale);
        // A default-constructed QLocale captures the current default. The scope guard restores it
        // on every exit, including a failed QCOMPARE's early return, so later tests do not run
        // under this row's locale.
        const QLocale previous;
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        const auto entry = [](const char* name, bool folder) {
            return RemoteFile{QLatin1String("/d/") + QLatin1String(name),
                              QLatin1String(name),
                              folder,
                              {},
                              {},
                              {}};
        };
        const auto sortedNames = [](QVector<RemoteFile> entries) {
            sortFoldersFirst(entries);
            QStringList names;
            for (const RemoteFile& file : entries)
                names << file.name;
            return names.join(QLatin1Char(' '));
        };
        // Folders come first and each group is sorted by name ignoring case: "C" before "z", then
        // "A", "a", "b".
        QCOMPARE(sortedNames({entry("b", false), entry("A", false), entry("a", false),
                              entry("z", true), entry("C", true)}),
                 QStringLiteral("C z A a b"));
        // Names that compare equal keep the server's order.
        QCOMPARE(sortedNames({entry("a", false), entry("b", false), entry("A", false)}),
                 QStringLiteral("a A b"));
        // Comparison goes character by character, not by number, so "file10" precedes "File2"
        // because '1' < '2'. "_x" comes first because '_' sorts below the lowercase letters, which
        // shows case is folded to lowercase. Every locale row expects the same order.
        QCOMPARE(sortedNames({entry("file10", false), entry("File2", false), entry("_x", false)}),
                 QStringLiteral("_x file10 File2"));
    }
};

VORREL_TEST(RemoteFileTest)
#include "RemoteFileTest.moc"
