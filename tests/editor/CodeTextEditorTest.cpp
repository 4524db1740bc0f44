#include "editor/CodeTextEditor.h"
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
    QList<std::tuple<int, int, QColor>> colours;
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        colours << std::tuple{range.start, range.length, range.format.foreground().color()};
    return colours;
}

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
        QCOMPARE(CodeTextEditor::highlightLanguage(name).value_or(QString()), language);
    }

    void everyLanguageHasADefinition() {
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
        QCOMPARE(CodeTextEditor::definitionName(QStringLiteral("klingon")), QString());
    }

    void colouredInTheLanguageAndPlainWithout() {
        CodeTextEditor editor;
        editor.resize(500, 300);
        editor.show();
        QCOMPARE(editor.themeName(), QStringLiteral("xcode"));
        QCOMPARE(editor.palette().color(QPalette::Base), QColor(QStringLiteral("#ffffff")));
        QVERIFY(QFontInfo(editor.font()).fixedPitch());
        QCOMPARE(editor.font().pointSizeF(), 12.0);
        QCOMPARE(editor.lineWrapMode(), QPlainTextEdit::WidgetWidth);

        editor.setLanguage(QStringLiteral("python"));
        editor.setCodeText(QStringLiteral("def run():\n    return 'x'  # done\n"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        const QColor keyword = colourAt(editor, 0, 0);
        const QColor string = colourAt(editor, 1, 11);
        const QColor comment = colourAt(editor, 1, 16);
        QVERIFY(keyword.isValid() && string.isValid() && comment.isValid());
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
        QCOMPARE(editor.palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::WindowText));
    }

    void onlyTheUserEditsAreReported() {
        CodeTextEditor editor;
        editor.setLanguage(QStringLiteral("cpp"));
        editor.show();
        QSignalSpy edits(&editor, &CodeTextEditor::codeTextEdited);
        editor.setCodeText(QStringLiteral("int main() {}\n"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        editor.setCodeText(QStringLiteral("int main() {}\n"));
        editor.setLanguage(QStringLiteral("c"));
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        QCOMPARE(edits.count(), 0);

        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("//"));
        QCOMPARE(edits.count(), 2);
        QCOMPARE(edits.last().at(0).toString(), QStringLiteral("int main() {}\n//"));
        // The new comment is coloured as it is typed.
        QVERIFY(colourAt(editor, 1, 0).isValid());

        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.toPlainText(), QStringLiteral("int main() {}\n"));
        QCOMPARE(edits.last().at(0).toString(), QStringLiteral("int main() {}\n"));

        editor.setEditable(false);
        const int before = edits.count();
        QTest::keyClicks(&editor, QStringLiteral("x"));
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QCOMPARE(editor.toPlainText(), QStringLiteral("int main() {}\n"));
        QCOMPARE(edits.count(), before);
    }

    void thePaletteChoosesTheTheme() {
        CodeTextEditor editor;
        editor.setLanguage(QStringLiteral("python"));
        editor.show();
        const QString text = QStringLiteral("import os\nprint('hi')\n");
        editor.setCodeText(text);
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }));
        const QColor lightKeyword = colourAt(editor, 0, 0);
        QSignalSpy edits(&editor, &CodeTextEditor::codeTextEdited);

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
        QCOMPARE(colourAt(editor, 0, 0), lightKeyword);
        QCOMPARE(editor.toPlainText(), text);
        QCOMPARE(edits.count(), 0);
    }

    void aLongFileIsColouredWithoutStoppingTheEventLoop() {
        QString text;
        const QString line = QStringLiteral("    value_%1 = compute(\"text\", %1)  # note\n");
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
        QVERIFY(editor.isHighlighting());
        QVERIFY(waitUntil([&] { return !editor.isHighlighting(); }, 120000));
        // A single blocking pass takes seconds here; the slices let the timer run meanwhile.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        const int last = editor.document()->blockCount() - 2;
        QVERIFY(colourAt(editor, last, 4).isValid());
        QCOMPARE(editor.toPlainText().size(), text.size());
    }
};

VORREL_TEST(CodeTextEditorTest)
#include "CodeTextEditorTest.moc"
