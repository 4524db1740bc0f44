#pragma once

#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <QTimer>
#include <functional>

// Colours a document in slices of a few milliseconds from the event loop, so that a long file
// shows at once and the window keeps answering while its colours arrive. An edited line is
// coloured at once; lines the slices have not reached yet stay plain until they are.
class ChunkedHighlighter : public KSyntaxHighlighting::SyntaxHighlighter {
    Q_OBJECT

public:
    explicit ChunkedHighlighter(QObject* parent = nullptr);

    // Starts colouring the whole document again from its first line, e.g. after a new text,
    // language or theme; call it before the change, so the change itself colours nothing.
    void restart();
    // True while a pass has lines left to colour.
    bool isHighlighting() const { return m_timer.isActive(); }
    // Runs `replace`, which gives the document a whole new text, and starts a pass over it.
    void replaceText(const std::function<void()>& replace);
    // Colours `document` from now on, a slice at a time from its first line; the one coloured so
    // far must be gone or empty, or its colours are cleared line by line.
    void adopt(QTextDocument* document);
    // True while colours are being applied; the document reports a change then, though its text
    // stays the same.
    bool isApplyingFormats() const { return m_applying; }

public slots:
    // The base class continues a changed line's state into the next one through a queued call
    // of this slot by name; lines beyond the pass are left to the pass.
    void rehighlightBlock(const QTextBlock& block);
    // The base class reaches these through connections and queued calls by name: a changed text
    // and a newly attached document. Here the first colours the changed lines the pass has
    // reached, at once; the second leaves the document to the pass, where the base class would
    // colour every line in one blocking go.
    void _q_reformatBlocks(int from, int charsRemoved, int charsAdded);
    void _q_delayedRehighlight();

protected:
    void highlightBlock(const QString& text) override;

private:
    void highlightSlice();

    QTimer m_timer;
    // Lines up to this number have been coloured by the current pass.
    int m_reached = -1;
    bool m_applying = false;
};
