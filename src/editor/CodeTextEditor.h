#pragma once

#include <QPlainTextEdit>
#include <optional>
#include <qcoro/qcorotask.h>

class ChunkedHighlighter;

// The code view of editor windows and text previews: a plain-text editor that colours its text in
// a language chosen from the file name, with a light or dark theme that follows the palette.
// Programmatic changes of the text are not reported as edits. The document holds every line break
// as a paragraph break, so the user's edits are reported as edits of the document's characters
// rather than as a text, which would lose the kind of each line break.
class CodeTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CodeTextEditor(QWidget* parent = nullptr);
    ~CodeTextEditor() override;

    // The language name for a file name ("python", "xml", "dockerfile", …), or none.
    static std::optional<QString> highlightLanguage(const QString& fileName);
    // The highlighter's definition for a language name; empty for an unknown one.
    static QString definitionName(const QString& language);

    std::optional<QString> language() const;
    void setLanguage(const std::optional<QString>& language);
    void setEditable(bool editable);
    // Replaces the whole text without reporting an edit.
    void setCodeText(const QString& text);
    // The same, but a long text is laid out off the window's thread first, so the window keeps
    // answering meanwhile: textLoaded() tells when the text is in (at once for a short one).
    // Until then the earlier text stays.
    void loadCodeText(const QString& text);
    bool isLoading() const { return m_loading; }
    // "atom-one-dark" on a dark palette, "xcode" otherwise.
    QString themeName() const;
    // True while colours are still being applied to a long text.
    bool isHighlighting() const;

signals:
    void textLoaded();
    // The user replaced `removed` characters of the document at `position` by `inserted`, in
    // which a new line is a paragraph break (U+2029).
    void contentsEdited(int position, int removed, const QString& inserted);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme();
    void documentChanged(int position, int removed, int added);
    QCoro::Task<void> layOutInBackground(QString text, quint64 load);
    static QTextDocument* documentOf(QString text, QFont font, qreal margin, QThread* home);
    // Shows a document laid out elsewhere in place of the current one.
    void adoptDocument(QTextDocument* laidOut);

    ChunkedHighlighter* m_highlighter;
    std::optional<QString> m_language;
    QString m_themeName;
    bool m_programmaticUpdate = false;
    bool m_applyingTheme = false;
    // The document's length before its latest change.
    int m_characterCount = 1;
    // Counts the texts asked for, so that only the latest one laid out is shown.
    quint64 m_loads = 0;
    bool m_loading = false;
};
