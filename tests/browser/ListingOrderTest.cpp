/*
 * Tests how ListingSettings sorts, filters and hides entries, and how compareEntries orders two
 * entries by each sort field. It also checks the name, label and symbol tables of FileSortField
 * and AuthMethod. The inputs are a fixed set of nine entries built in memory, with no server. The
 * default locale is pinned to US English around each test because name order follows locale
 * collation.
 */
#include "browser/AuthMethod.h"
#include "browser/FileSortField.h"
#include "browser/ListingSettings.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QTest>

namespace {

// Builds a regular file (mode 0100644) under "/d/"; size and modification time stay absent unless
// given, with the time read as UTC seconds.
RemoteFile file(const char* name, std::optional<quint64> size = {},
                std::optional<qint64> seconds = {}) {
    RemoteFile entry{
        QLatin1String("/d/") + QLatin1String(name), QLatin1String(name), false, size, 0100644, {}};
    if (seconds)
        entry.modifiedAt = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    return entry;
}

// Reuses file for the path and time, then marks the entry a folder with mode 040755.
RemoteFile folder(const char* name, std::optional<qint64> seconds = {}) {
    RemoteFile entry = file(name, {}, seconds);
    entry.isDirectory = true;
    entry.permissions = 040755;
    return entry;
}

// Space-joined names in the given order, so a whole listing compares as one string.
QString names(const QVector<RemoteFile>& entries) {
    QStringList list;
    for (const RemoteFile& entry : entries)
        list << entry.name;
    return list.join(QLatin1Char(' '));
}

// Three folders and six files, two of them hidden by a leading dot (".env", ".git"). Names mix
// case and extensions, and some sizes or times are absent or tie (A.h and a.c are both 300 bytes).
const QVector<RemoteFile> fixture{
    file("b.txt", 10, 200),    folder("zeta", 300), file("A.h", 300, 100),
    file(".env", 1, 10),       folder("Alpha"),     file("a.c", 300),
    file("Makefile", {}, 400), folder(".git", 5),   file("c.TXT", 5, 50),
};

} // namespace

class ListingOrderTest : public QObject {
    Q_OBJECT

    QLocale previous;

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(previous); }

    void visibleEntries_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("showHidden");
        QTest::addColumn<QString>("order");
        const auto row = [](const char* tag, const char* field, bool ascending, const char* filter,
                            bool hidden, const char* order) {
            QTest::newRow(tag) << QString::fromLatin1(field) << ascending
                               << QString::fromUtf8(filter) << hidden << QString::fromLatin1(order);
        };
        // Folders always come first, whatever the field or direction. Names compare without case,
        // so a.c comes before A.h and b.txt before c.TXT. Without showHidden, .git and .env never
        // appear.
        row("name ascending", "name", true, "", false, "Alpha zeta a.c A.h b.txt c.TXT Makefile");
        row("name descending", "name", false, "", false, "zeta Alpha Makefile c.TXT b.txt A.h a.c");
        // Makefile has no size and sorts as 0, ahead of c.TXT (5) and b.txt (10). a.c and A.h tie
        // at 300 and fall back to name order, a.c first; the two folders, both sizeless, also fall
        // back to name.
        row("size ascending, absent as zero", "size", true, "", false,
            "Alpha zeta Makefile c.TXT b.txt a.c A.h");
        row("size descending, ties by name", "size", false, "", false,
            "Alpha zeta a.c A.h b.txt c.TXT Makefile");
        // An absent time sorts as the earliest, so a.c leads ascending and ends last descending.
        // Among folders, dateless Alpha comes before zeta (300).
        row("date ascending, absent first", "date", true, "", false,
            "Alpha zeta a.c c.TXT A.h b.txt Makefile");
        row("date descending, absent last", "date", false, "", false,
            "zeta Alpha Makefile b.txt A.h c.TXT a.c");
        // Kind orders by extension, with no extension first: Makefile, then c, h, txt. Descending
        // reverses the kinds but leaves names ascending within a kind, giving b.txt then c.TXT.
        row("kind ascending", "kind", true, "", false, "Alpha zeta Makefile a.c A.h b.txt c.TXT");
        row("kind descending, names still ascending", "kind", false, "", false,
            "Alpha zeta b.txt c.TXT A.h a.c Makefile");
        row("hidden shown sort like names", "name", true, "", true,
            ".git Alpha zeta .env a.c A.h b.txt c.TXT Makefile");
        // ".git" matches the filter but stays out while hidden entries are off.
        row("hidden stay hidden under a matching filter", "name", true, "git", false, "");
        row("filter trimmed, case-insensitive", "name", true, " \tTXT\t ", false, "b.txt c.TXT");
        row("filter of spaces shows everything", "name", true, "   ", false,
            "Alpha zeta a.c A.h b.txt c.TXT Makefile");
        // Only the name is searched, so "d/", present in every path, matches nothing.
        row("filter does not search the path", "name", true, "d/", false, "");
    }
    void visibleEntries() {
        QFETCH(QString, field);
        QFETCH(bool, ascending);
        QFETCH(QString, filter);
        QFETCH(bool, showHidden);
        QFETCH(QString, order);
        const ListingSettings settings{*FileSortFields::fromRawValue(field), ascending, filter,
                                       showHidden};
        QCOMPARE(names(settings.visibleEntries(fixture)), order);
    }

    // "A" and "a" compare equal, so they keep their input order in both directions; descending
    // does not reverse ties. The same holds under the C locale.
    void equalNamesKeepTheirListedOrder() {
        const QVector<RemoteFile> entries{file("b"), file("A"), file("a")};
        QCOMPARE(names(ListingSettings{}.visibleEntries(entries)), QStringLiteral("A a b"));
        QCOMPARE(
            names(ListingSettings{FileSortField::name, false, {}, false}.visibleEntries(entries)),
            QStringLiteral("b A a"));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(names(ListingSettings{}.visibleEntries(entries)), QStringLiteral("A a b"));
    }

    // The filter matches anywhere in a name and ignores case, so "log" finds app.log, Log and
    // CATALOG.
    void filterMatchesInsideNames() {
        const QVector<RemoteFile> entries{file("app.log"), file("Log"), file("CATALOG"),
                                          file("readme"), file("README.md")};
        QCOMPARE(names(ListingSettings{FileSortField::name, true, QStringLiteral("  log "), false}
                           .visibleEntries(entries)),
                 QStringLiteral("app.log CATALOG Log"));
        QCOMPARE(names(ListingSettings{FileSortField::name, true, QStringLiteral("readme"), false}
                           .visibleEntries(entries)),
                 QStringLiteral("readme README.md"));
    }

    void compareEntriesByField() {
        QVERIFY(compareEntries(file("a", 2), file("b", 10), FileSortField::size) < 0);
        // An absent size counts as zero.
        QCOMPARE(compareEntries(file("a"), file("b", 0), FileSortField::size), 0);
        // An absent time sorts before even a time far before 1970.
        QVERIFY(compareEntries(file("a"), file("b", {}, -5000000000LL), FileSortField::date) < 0);
        QCOMPARE(compareEntries(file("x.TXT"), file("y.txt"), FileSortField::kind), 0);
        // Extensions compare without case: Z ranks after a, though in raw ASCII 'Z' comes before
        // 'a'.
        QVERIFY(compareEntries(file("x.Z"), file("y.a"), FileSortField::kind) > 0);
        QCOMPARE(compareEntries(file("Readme"), file("README"), FileSortField::name), 0);
    }

    // Fixes the order, raw values, labels and symbol names of each enumeration; fromRawValue is
    // case-sensitive, so "PrivateKey" is rejected.
    void enumerations() {
        QStringList fields;
        for (FileSortField field : FileSortFields::all())
            fields << FileSortFields::rawValue(field) + QLatin1Char('=') +
                          FileSortFields::label(field) + QLatin1Char('/') +
                          FileSortFields::symbolName(field);
        QCOMPARE(fields, (QStringList{QStringLiteral("name=Name/textformat"),
                                      QStringLiteral("size=Size/arrow.up.arrow.down.square"),
                                      QStringLiteral("date=Date Modified/calendar"),
                                      QStringLiteral("kind=Kind/doc.on.doc")}));
        QStringList methods;
        for (AuthMethod method : AuthMethods::all())
            methods << AuthMethods::rawValue(method) + QLatin1Char('=') +
                           AuthMethods::label(method);
        QCOMPARE(methods, (QStringList{QStringLiteral("password=Password"),
                                       QStringLiteral("privateKey=SSH Key"),
                                       QStringLiteral("agent=SSH Agent")}));
        QCOMPARE(AuthMethods::fromRawValue(QStringLiteral("privateKey")),
                 std::optional(AuthMethod::privateKey));
        QCOMPARE(AuthMethods::fromRawValue(QStringLiteral("PrivateKey")), std::nullopt);
    }
};

VORREL_TEST(ListingOrderTest)
#include "ListingOrderTest.moc"
