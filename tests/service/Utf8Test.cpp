/*
 * Checks that decodeUtf8Strictly returns the decoded text for well-formed UTF-8 and an empty
 * optional for malformed input. Each row pairs raw bytes with the expected result. The malformed
 * rows cover overlong forms, surrogates, values above the last code point, truncated and stray
 * continuation bytes, and non-UTF-8 text.
 */
#include "service/Utf8.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTest>

namespace {

// The expected result for every row the decoder must reject.
const std::optional<QString> none;

} // namespace

class Utf8Test : public QObject {
    Q_OBJECT

private slots:
    void strictDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("ascii") << QByteArray("ref: refs/heads/main\n")
                               << std::optional(QStringLiteral("ref: refs/heads/main\n"));
        // Empty input is valid and gives an empty string, not a rejection, so callers can tell
        // empty apart from failure.
        QTest::newRow("empty") << QByteArray() << std::optional(QString());
        QTest::newRow("two, three and four bytes")
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")
            << std::optional(QStringLiteral("é€😀"));
        // A leading byte-order mark is kept in the text as U+FEFF, not stripped.
        QTest::newRow("byte-order mark stays")
            << QByteArray("\xef\xbb\xbfx") << std::optional(QStringLiteral("\ufeffx"));
        // The explicit length 3 keeps the NUL inside both arrays; the decoder must treat it as
        // ordinary text.
        QTest::newRow("NUL is text")
            << QByteArray("a\0b", 3) << std::optional(QString::fromLatin1("a\0b", 3));
        // This row and "above U+10FFFF" sit on either side of the upper limit, one accepted and
        // one rejected.
        QTest::newRow("highest code point")
            << QByteArray("\xf4\x8f\xbf\xbf") << std::optional(QString::fromUcs4(U"\U0010FFFF", 1));
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << none;
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << none;
        QTest::newRow("overlong four bytes") << QByteArray("\xf0\x80\x80\xaf") << none;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << none;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << none;
        // A valid "ok" prefix does not help: one truncated sequence at the end rejects the whole
        // input.
        QTest::newRow("cut off at the end") << QByteArray("ok\xe2\x82") << none;
        QTest::newRow("lone continuation") << QByteArray("\x80") << none;
        QTest::newRow("continuation missing") << QByteArray("\xc3x") << none;
        // Latin-1 text is rejected rather than read in another encoding.
        QTest::newRow("latin-1 text") << QByteArray("caf\xe9") << none;
        QTest::newRow("five-byte form") << QByteArray("\xf8\x88\x80\x80\x80") << none;
    }
    void strictDecoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(decodeUtf8Strictly(bytes), expected);
    }
};

VORREL_TEST(Utf8Test)
#include "Utf8Test.moc"
