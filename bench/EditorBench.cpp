// How an editor window opens a 5 MiB source file: how long until the text shows, how long until
// it is all coloured, and the longest stall of the event loop meanwhile. The reference is the
// highlighter library's own QSyntaxHighlighter attached to a plain text view, which colours the
// whole text in one pass; it gets the text from memory, without the read over SFTP. Then the
// preview pane showing an 8 MiB text file: the longest stall until its text is shown.

#include "PrivateHome.h"
#include "StallMeter.h"
#include "browser/SFTPBrowser.h"
#include "editor/CodeTextEditor.h"
#include "editor/FileEditorModel.h"
#include "editor/QuickLookPreview.h"
#include "editor/TextFileEditorView.h"
#include "support/Await.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

// Builds Python-like text from numbered assignment lines and stops before the line that would pass
// `size`, so the result never exceeds `size` bytes and ends on a whole line; a `size` smaller than
// the first line gives an empty array.
QByteArray pythonSource(qsizetype size) {
    QByteArray text;
    // Both "%1" are replaced by the line's index, so index 3 gives `    value_3 = compute("text",
    // 3)  # note`, and later lines grow as the index gains digits.
    const QByteArray line = "    value_%1 = compute(\"text\", %1)  # note\n";
    for (int i = 0;; ++i) {
        const QByteArray next = QByteArray(line).replace("%1", QByteArray::number(i));
        if (text.size() + next.size() > size)
            return text;
        text += next;
    }
}

// Milliseconds for one opened window, all counted from just before `open` runs; a `textShows` of
// zero means the text has not been seen yet.
struct Figures {
    double textShows = 0;
    double coloured = 0;
    double longestStall = 0;
};

// Runs `open` and turns the event loop until `coloured`, noting when `textShows` first holds.
Figures measure(const std::function<void()>& open, const std::function<bool()>& textShows,
                const std::function<bool()>& coloured) {
    StallMeter meter;
    QElapsedTimer clock;
    Figures figures;
    clock.start();
    // The done check runs on every turn of the loop. `textShows` is stamped the first time its
    // predicate holds, and `coloured` is only asked after that, so the colouring time can never be
    // earlier than the text time.
    figures.longestStall = meter.measure(open, [&] {
        if (figures.textShows == 0 && textShows())
            figures.textShows = double(clock.nsecsElapsed()) / 1e6;
        return figures.textShows != 0 && coloured();
    });
    // Taken after StallMeter::measure returns, so it includes the closing turns that let the
    // result paint.
    figures.coloured = double(clock.nsecsElapsed()) / 1e6;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Before QApplication exists, so settings and known hosts written during the run land in the
    // temporary home.
    usePrivateHome(home);
    // Off screen unless the caller chose a Qt platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SymbolIcon::configureTheme();
    QTextStream out(stdout);
    out.setCodec("UTF-8");

    TestServer server;
    QString error;
    if (!server.start(&error)) {
        out << "The test SFTP server could not start: " << error << Qt::endl;
        return 1;
    }
    // The file is as large as FileEditorModel::readLimit allows and is written to the test server,
    // so the editor reads it over SFTP.
    const QByteArray source = pythonSource(FileEditorModel::readLimit);
    const QString path = server.freshFolder(QStringLiteral("editor")) + QStringLiteral("/big.py");
    server.writeFile(path, source);

    SFTPBrowser browser;
    server.fillLogin(browser);
    await(browser.connect(QStringLiteral("/")));
    // 0100644 is the POSIX mode of a regular file with permissions rw-r--r--.
    const RemoteFile file{path, QStringLiteral("big.py"), false, quint64(source.size()), 0100644,
                          {}};

    // Medians of three windows each.
    QList<Figures> ours;
    QList<Figures> reference;
    for (int round = 0; round < 3; ++round) {
        {
            // Each view lives in its own block, so it is destroyed before the reference window is
            // timed.
            TextFileEditorView view(file, &browser);
            view.resize(760, 600);
            // An empty QTextDocument already counts one character, its final paragraph separator,
            // so more than one means some text has arrived.
            ours << measure([&] { view.show(); },
                            [&] { return view.codeView()->document()->characterCount() > 1; },
                            [&] { return !view.codeView()->isHighlighting(); });
        }
        {
            const QString text = QString::fromUtf8(source);
            KSyntaxHighlighting::Repository repository;
            QPlainTextEdit plain;
            plain.resize(760, 600);
            plain.show();
            // Everything but the text is set up, and one turn of the loop lets the shown window
            // settle, before timing starts.
            KSyntaxHighlighting::SyntaxHighlighter highlighter;
            highlighter.setDefinition(repository.definitionForName(QStringLiteral("Python")));
            highlighter.setTheme(repository.theme(QStringLiteral("Atom One Light")));
            QApplication::processEvents();
            bool coloured = false;
            reference << measure(
                [&] {
                    plain.setPlainText(text);
                    highlighter.setDocument(plain.document());
                    // The library colours the document from a zero timer, all at once.
                    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { coloured = true; }); });
                },
                [&] { return plain.document()->characterCount() > 1; }, [&] { return coloured; });
        }
    }
    // The list is taken by value, so sorting leaves the runs untouched; with three runs this picks
    // index 1, the middle value.
    const auto median = [](QList<Figures> runs, double Figures::*field) {
        std::sort(runs.begin(), runs.end(),
                  [field](const Figures& a, const Figures& b) { return a.*field < b.*field; });
        return runs.at(runs.size() / 2).*field;
    };
    // Prints our median, the reference median, and their ratio; a ratio below 1.00 means this
    // editor was faster.
    const auto row = [&](const QString& what, double Figures::*field, const QString& target) {
        const double a = median(ours, field);
        const double b = median(reference, field);
        out << what.leftJustified(34)
            << QString(QString::number(a, 'f', 1) + QStringLiteral(" ms")).rightJustified(11)
            << QString(QString::number(b, 'f', 1) + QStringLiteral(" ms")).rightJustified(14)
            << QString::number(a / b, 'f', 2).rightJustified(8) << QStringLiteral("×   ") << target
            << Qt::endl;
    };
    out << QStringLiteral("Editor window with a %1-byte Python file (medians of 3)")
               .arg(source.size())
        << Qt::endl
        << QStringLiteral("case").leftJustified(34) << QStringLiteral("Vorrel").rightJustified(11)
        << QStringLiteral("one-pass ref").rightJustified(14)
        << QStringLiteral("ratio").rightJustified(8) << Qt::endl;
    row(QStringLiteral("text shows (Vorrel: incl. read)"), &Figures::textShows,
        QStringLiteral("target ≤ 1.0×"));
    row(QStringLiteral("all of it coloured"), &Figures::coloured, QString());
    row(QStringLiteral("longest event-loop stall"), &Figures::longestStall,
        QStringLiteral("target ≤ 50 ms (Vorrel)"));

    // The preview pane, with a text file at its size limit.
    const QByteArray previewText = pythonSource(QuickLookPreview::textLimit);
    const QString previewPath = home.filePath(QStringLiteral("big.txt"));
    {
        QFile previewFile(previewPath);
        if (!previewFile.open(QIODevice::WriteOnly) || previewFile.write(previewText) < 0)
            qFatal("cannot write the preview's file");
    }
    QList<Figures> previews;
    for (int round = 0; round < 3; ++round) {
        // A new preview each round, shown and given one turn of the loop before the timed
        // `setUrl`.
        QuickLookPreview preview;
        preview.resize(400, 600);
        preview.show();
        QApplication::processEvents();
        // The same predicate serves as both text shown and done, so `textShows` and `coloured`
        // mark nearly the same moment; only the text time and the stall are printed.
        const auto shown = [&] { return preview.rendering() == QuickLookPreview::Rendering::text; };
        previews << measure([&] { preview.setUrl(QUrl::fromLocalFile(previewPath)); }, shown,
                            shown);
    }
    out << Qt::endl
        << QStringLiteral("Preview pane with a %1-byte text file (medians of 3)")
               .arg(previewText.size())
        << Qt::endl;
    out << QStringLiteral("text shows").leftJustified(34)
        << QString(QString::number(median(previews, &Figures::textShows), 'f', 1) +
                   QStringLiteral(" ms"))
               .rightJustified(11)
        << Qt::endl;
    out << QStringLiteral("longest event-loop stall").leftJustified(34)
        << QString(QString::number(median(previews, &Figures::longestStall), 'f', 1) +
                   QStringLiteral(" ms"))
               .rightJustified(11)
        << QStringLiteral("   target ≤ 50 ms") << Qt::endl;
    return 0;
}
