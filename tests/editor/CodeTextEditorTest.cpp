/*
 * Tests the code editor widget and the DocumentText helpers it relies on: choosing a language from
 * a file name and mapping it to a syntax-highlighting definition, colouring, which edits are
 * reported, how the document's characters map to the file's text, palette-driven themes, and
 * loading and colouring long texts in the background. Colours are read back from the additional
 * formats in each block's layout. Colouring finishes asynchronously, so checks wait for
 * isHighlighting to turn false before reading them. cleanup restores the light palette after every
 * test, so a dark palette set by one test does not reach the next.
 */
#include "editor/CodeTextEditor.h"
#include "editor/DocumentText.h"
#include "support/Await.h"
#include "support/DarkPalette.h"
#include "support/TestMain.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <QApplication>
#include <QFontInfo>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {

// The colours applied to one line, as (start, length, foreground) triples.
QList<std::tuple<int, int, QColor>> coloursOfLine(const CodeTextEditor& editor, int line) {
    // Empty when the highlighter has set no formats on the line.
    QList<std::tuple<int, int, QColor>> colours;
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        colours << std::tuple{range.start, range.length, range.format.foreground().color()};
    return colours;
}

// The first range covering the column wins; a range starting at 4 with length 6 covers columns 4
// to 9. No range gives an invalid QColor.
QColor colourAt(const CodeTextEditor& editor, int line, int column) {
    for (const auto& [start, length, colour] : coloursOfLine(editor, line)) {
        if (column >= start && column < start + length)
            return colour;
    }
    return {};
}

} // namespace

class CodeTextEditorTest : public QObject {
    Q_OBJECT

    const QPalette lightPalette = QApplication::style()->standardPalette();

private slots:
    void cleanup() { QApplication::setPalette(lightPalette); }

    // Extensions match without regard to case, as App.SWIFT and INDEX.HTML show; .h gives c but
    // .hh gives cpp. Whole names count only as they stand, so Makefile and Dockerfile match while
    // Makefile.am and Dockerfile.dev do not, and only the last extension counts, so archive.tar.gz
    // gets nothing.
    void languageFromTheFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        const std::initializer_list<std::pair<const char*, const char*>> cases = {
            {"main.py", "python"},
            {"App.SWIFT", "swift"},
            {"index.mjs", "javascript"},
            {"view.tsx", "typescript"},
            {"lib.rs", "rust"},
            {"util.h", "c"},
            {"util.hh", "cpp"},
            {"Main.kt", "kotlin"},
            {"A.mm", "objectivec"},
            {"deploy.command", "bash"},
            {"INDEX.HTML", "xml"},
            {"icon.svg", "xml"},
            {"styles.sass", "scss"},
            {".env.local", ""},
            {"app.env", "ini"},
            {"README.md", "markdown"},
            {"fix.patch", "diff"},
            {"base.dockerfile", "dockerfile"},
            {"rules.mk", "makefile"},
            {"build.gradle", "gradle"},
            {"paper.tex", "latex"},
            {"Dockerfile", "dockerfile"},
            {"Makefile", "makefile"},
            {"makefile", "makefile"},
            {".gitignore", "bash"},
            {".gitattributes", "bash"},
            {"Makefile.am", ""},
            {"GNUmakefile", ""},
            {".bashrc", ""},
            {"notes", ""},
            {"archive.tar.gz", ""},
            {"trailing.", ""},
            {"Dockerfile.dev", ""},
            {"photo.jpeg", ""},
        };
        for (const auto& [name, language] : cases)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(language);
    }

    void languageFromTheFileName() {
        QFETCH(QString, name);
        QFETCH(QString, language);
        // value_or turns no language into an empty string, matching the empty entries in the data.
        QCOMPARE(CodeTextEditor::highlightLanguage(name).value_or(QString()), language);
    }

    void everyLanguageHasADefinition() {
        // The editor's language ids, each of which must name a definition the highlighting
        // repository knows.
        const QStringList languages =
            QStringLiteral("swift javascript typescript python ruby go rust java kotlin c cpp "
                           "objectivec csharp php perl lua r scala dart bash sql json xml css "
                           "scss less yaml toml ini markdown diff dockerfile makefile gradle latex")
                .split(QLatin1Char(' '));
        KSyntaxHighlighting::Repository repository;
        for (const QString& language : languages) {
            const QString name = CodeTextEditor::definitionName(language);
            QVERIFY2(repository.definitionForName(name).isValid(), qPrintable(language));
        }
        // An unknown id maps to an empty definition name.
        QCOMPARE(CodeTextEditor::definitionName(QStringLiteral("klingon")), QString());
    }

    void colouredInTheLanguageAndPlainWithout() {
        CodeTextEditor editor;
        editor.resize(500, 300);
        editor.show();
        // A light palette gives the xcode theme on a white base.
        QCOMPARE(editor.themeName(), QStringLiteral("xcode"));
        QCOMPARE(editor.palette().color(QPalette::Base), QColor(QStringLiteral("#ffffff")));
        QVERIFY(QFontInfo(editor.font()).fixedPitch());
        QCOMPARE(editor.font().pointSizeF(), 12.0);
        QCOMPARE(editor.lineWrapMode(), QPlainTextEdit::WidgetWidth);

        editor.setLanguage(QStringLiteral("python"));
        // In the second line, column 11 is the opening quote of 'x' and column 16 is the hash,
        // after four spaces, return, one space, three characters and two spaces.
        editor.setCodeText(QStringLiteral("def run():\n    return 'x'  # done\n"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        const QColor keyword = colourAt(editor, 0, 0);
        const QColor string = colourAt(editor, 1, 11);
        const QColor comment = colourAt(editor, 1, 16);
        QVERIFY(keyword.isValid() && string.isValid() && comment.isValid());
        // Keyword, string and comment are each coloured, with adjacent kinds differing.
        QVERIFY(keyword != string && string != comment);

        // An unknown language and no language leave every line uncoloured, in the label colour.
        for (const std::optional<QString>& none :
             {std::optional(QStringLiteral("klingon")), std::optional<QString>()}) {
            editor.setLanguage(QStringLiteral("python"));
            QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
            editor.setLanguage(none);
            QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
            QVERIFY(coloursOfLine(editor, 0).isEmpty());
            QVERIFY(coloursOfLine(editor, 1).isEmpty());
        }
        // Uncoloured text uses the application's WindowText colour.
        QCOMPARE(editor.palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::WindowText));
    }

    void onlyTheUserEditsAreReported() {
        CodeTextEditor editor;
        editor.setLanguage(QStringLiteral("cpp"));
        editor.show();
        QSignalSpy edits(&editor, &CodeTextEditor::contentsEdited);
        editor.setCodeText(QStringLiteral("int main() {}\n"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        // Setting the same text again and changing the language both come from code, not the user,
        // so neither is reported.
        editor.setCodeText(QStringLiteral("int main() {}\n"));
        editor.setLanguage(QStringLiteral("c"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        QCOMPARE(edits.count(), 0);

        editor.moveCursor(QTextCursor::End);
        // The text is 14 characters, so typing starts at position 14 and each keystroke is its own
        // report: 14 then 15.
        QTest::keyClicks(&editor, QStringLiteral("//"));
        QCOMPARE(edits.count(), 2);
        // Position, characters removed, characters inserted.
        QCOMPARE(edits.first(), (QVariantList{14, 0, QStringLiteral("/")}));
        QCOMPARE(edits.last(), (QVariantList{15, 0, QStringLiteral("/")}));
        // The new comment is coloured as it is typed.
        QVERIFY(colourAt(editor, 1, 0).isValid());

        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("int main() {}\n"));
        // One undo removes both typed characters in a single report of two removed characters at
        // 14.
        QCOMPARE(edits.last(), (QVariantList{14, 2, QString()}));

        // A new line is a paragraph break, also with Shift, never a line separator.
        QTest::keyClick(&editor, Qt::Key_Return);
        // Return is reported as U+2029, the document's paragraph break.
        QCOMPARE(edits.last(), (QVariantList{14, 0, QString(QChar::ParagraphSeparator)}));
        QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(edits.last(), (QVariantList{15, 0, QString(QChar::ParagraphSeparator)}));
        // The two breaks sit at the end of the text, which toPlainText shows as newlines.
        QCOMPARE(editor.toPlainText(), QStringLiteral("int main() {}\n\n\n"));
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        // Undoing both breaks brings back the text that the read-only check expects.
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);

        // Once the editor is read-only, typing and Backspace change nothing and report nothing.
        editor.setEditable(false);
        const int before = edits.count();
        QTest::keyClicks(&editor, QStringLiteral("x"));
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QCOMPARE(editor.toPlainText(), QStringLiteral("int main() {}\n"));
        QCOMPARE(edits.count(), before);
    }

    // The document turns every kind of line break into one paragraph break and keeps every other
    // character; the mapping of edits back to the file's text relies on exactly that.
    void theDocumentHoldsEachCharacterOfTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc\rd\r\n\r\r\n\n");
        QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c\uFDD0d\uFDD1e");
        QTest::newRow("invisible") << QStringLiteral("\uFEFFa\u00A0b\u200Dc\u200Fd\uFFFCe\tf");
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("no final break") << QStringLiteral("last");
        QTest::newRow("empty") << QString();
    }
    void theDocumentHoldsEachCharacterOfTheText() {
        QFETCH(QString, text);
        CodeTextEditor editor;
        editor.setCodeText(text);
        // toRawText keeps U+2029 where toPlainText would write a newline, so this compares the
        // document's exact characters with what DocumentText expects of the text.
        QCOMPARE(editor.document()->toRawText(), DocumentText::documentCharacters(text));
    }

    void documentEditsApplyToTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("joined");
        const QString lineBreak(QChar::ParagraphSeparator);
        // The document reads a, break, b, break, so position 2 is b; its break stands for the two
        // characters CR LF, so x goes in at file index 3.
        QTest::newRow("type after a CRLF")
            << QStringLiteral("a\r\nb\r\n") << 2 << 0 << QStringLiteral("x")
            << QStringLiteral("a\r\nxb\r\n") << false;
        // Removing the one document break at position 1 removes both CR and LF.
        QTest::newRow("remove a CRLF")
            << QStringLiteral("a\r\nb") << 1 << 1 << QString() << QStringLiteral("ab") << false;
        // The document reads a, break, b, break, c, so position 5 is the end; the new break copies
        // the file's first ending, CRLF.
        QTest::newRow("new line takes the first ending")
            << QStringLiteral("a\r\nb\nc") << 5 << 0 << lineBreak << QStringLiteral("a\r\nb\nc\r\n")
            << false;
        QTest::newRow("lone CR file")
            << QStringLiteral("a\rb") << 3 << 0 << lineBreak << QStringLiteral("a\rb\r") << false;
        // A text without any break gets LF.
        QTest::newRow("no line break yet")
            << QStringLiteral("a") << 1 << 0 << lineBreak << QStringLiteral("a\n") << false;
        // Positions 1 to 5 are break, b, break, c, break, three file endings of different kinds,
        // all replaced by one dash.
        QTest::newRow("replace across mixed breaks")
            << QStringLiteral("a\r\nb\rc\nd") << 1 << 5 << QStringLiteral("-")
            << QStringLiteral("a-d") << false;
        // Replacing characters with the same characters keeps each original ending.
        QTest::newRow("same characters are no edit")
            << QStringLiteral("a\nb\r\nc") << 0 << 5
            << QStringLiteral("a") + lineBreak + QStringLiteral("b") + lineBreak +
                   QStringLiteral("c")
            << QStringLiteral("a\nb\r\nc") << false;
        // Removing X leaves the CR right before the LF, so the two join into one CRLF; the
        // document loses a break, and joined reports it.
        QTest::newRow("a lone CR meets an LF")
            << QStringLiteral("a\rX\nb") << 2 << 1 << QString() << QStringLiteral("a\r\nb") << true;
        // The file's first ending is a lone CR, so the break added after b is a CR, which meets
        // the existing LF and joins with it.
        QTest::newRow("a new CR meets an LF") << QStringLiteral("a\rb\nc") << 3 << 0 << lineBreak
                                              << QStringLiteral("a\rb\r\nc") << true;
    }
    void documentEditsApplyToTheText() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(QString, inserted);
        QFETCH(QString, result);
        QFETCH(bool, joined);
        // Set to the opposite of the expected value, so the comparison shows that applyEdit wrote
        // it.
        bool joinedBreaks = !joined;
        QCOMPARE(DocumentText::applyEdit(text, position, removed, inserted, &joinedBreaks), result);
        QCOMPARE(joinedBreaks, joined);
    }

    void thePaletteChoosesTheTheme() {
        CodeTextEditor editor;
        editor.setLanguage(QStringLiteral("python"));
        editor.show();
        const QString text = QStringLiteral("import os\nprint('hi')\n");
        editor.setCodeText(text);
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        const QColor lightKeyword = colourAt(editor, 0, 0);
        QSignalSpy edits(&editor, &CodeTextEditor::contentsEdited);

        // Changing the application palette alone switches the theme and the base colour and
        // recolours the text, with no edits reported.
        QApplication::setPalette(darkPalette());
        QCOMPARE(editor.themeName(), QStringLiteral("atom-one-dark"));
        QCOMPARE(editor.palette().color(QPalette::Base), QColor(QStringLiteral("#282c34")));
        QCOMPARE(editor.palette().color(QPalette::Text), darkPalette().color(QPalette::WindowText));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        QVERIFY(colourAt(editor, 0, 0).isValid());
        QVERIFY(colourAt(editor, 0, 0) != lightKeyword);

        QApplication::setPalette(lightPalette);
        QCOMPARE(editor.themeName(), QStringLiteral("xcode"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        // Back on the light palette the keyword takes the same colour as before the switch.
        QCOMPARE(colourAt(editor, 0, 0), lightKeyword);
        QCOMPARE(editor.toPlainText(), text);
        QCOMPARE(edits.count(), 0);
    }

    // A long text is laid out off the window's thread: the event loop turns meanwhile, the earlier
    // text stays until the new one is in, and only the text asked for last is shown.
    void aLongTextIsLaidOutInTheBackground() {
        QString text;
        const QString line = QStringLiteral("    value_%1 = compute(\"text\", %1)  # note\r\n");
        // Lines are added until the text reaches 3 MiB, 3145728 characters, each line ending in
        // CRLF.
        for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
            text += line.arg(i);
        CodeTextEditor editor;
        editor.resize(700, 500);
        editor.setLanguage(QStringLiteral("python"));
        editor.show();
        editor.setCodeText(QStringLiteral("earlier\n"));
        QSignalSpy loaded(&editor, &CodeTextEditor::textLoaded);
        QSignalSpy edits(&editor, &CodeTextEditor::contentsEdited);

        int ticks = 0;
        QTimer timer;
        // A 5 ms timer counts how often the event loop turns while the text loads.
        timer.start(5);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        editor.loadCodeText(QStringLiteral("replaced before it is in\n") + text);
        // The second load supersedes the first before it is in, so only one textLoaded arrives and
        // the document matches the second text.
        editor.loadCodeText(text);
        QVERIFY(editor.isLoading());
        QCOMPARE(editor.toPlainText(), QStringLiteral("earlier\n"));
        QVERIFY(waitUntil([&] { return !editor.isLoading(); }, 60000));
        // At least five ticks, about 25 ms of timer intervals, show the load did not block the
        // loop.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(editor.document()->toRawText(), DocumentText::documentCharacters(text));
        QCOMPARE(edits.count(), 0);

        // The new document takes typing and reports it, and the colours come.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("#"));
        QCOMPARE(edits.count(), 1);
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }, 120000));
        // The text ends with a break and the typed hash sits on the last block, so the block
        // before it is the last generated line; column 4 is where its identifier starts.
        QVERIFY(colourAt(editor, editor.document()->blockCount() - 2, 4).isValid());

        // A short text comes in at once.
        editor.loadCodeText(QStringLiteral("short\n"));
        QVERIFY(!editor.isLoading());
        QCOMPARE(editor.toPlainText(), QStringLiteral("short\n"));
        QCOMPARE(loaded.count(), 2);
    }

    void aLongFileIsColouredWithoutStoppingTheEventLoop() {
        QString text;
        const QString line = QStringLiteral("    value_%1 = compute(\"text\", %1)  # note\n");
        // 5 MiB, 5242880 characters, of LF lines.
        for (int i = 0; text.size() < 5 * 1024 * 1024; ++i)
            text += line.arg(i);
        CodeTextEditor editor;
        editor.resize(700, 500);
        editor.setLanguage(QStringLiteral("python"));
        editor.show();

        int ticks = 0;
        QTimer timer;
        timer.start(5);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        editor.setCodeText(text);
        // Colouring is still under way right after the text is set.
        QVERIFY(editor.isHighlighting());
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }, 120000));
        // A single blocking pass takes seconds here; the slices let the timer run meanwhile.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        const int last = editor.document()->blockCount() - 2;
        QVERIFY(colourAt(editor, last, 4).isValid());
        // With LF endings only, the document's plain text has the same length as the text given.
        QCOMPARE(editor.toPlainText().size(), text.size());
    }
};

VORREL_TEST(CodeTextEditorTest)
#include "CodeTextEditorTest.moc"
