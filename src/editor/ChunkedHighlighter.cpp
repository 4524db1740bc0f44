#include "editor/ChunkedHighlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <climits>

namespace {
// Long enough to make progress, short enough that typing and painting never wait noticeably.
constexpr qint64 sliceMilliseconds = 8;
} // namespace

ChunkedHighlighter::ChunkedHighlighter(QObject* parent)
    : KSyntaxHighlighting::SyntaxHighlighter(parent) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ChunkedHighlighter::highlightSlice);
}

void ChunkedHighlighter::restart() {
    m_reached = -1;
    m_timer.start();
}

void ChunkedHighlighter::replaceText(const std::function<void()>& replace) {
    restart();
    // The base class would visit every line of the new text at once, only to leave each one for
    // the pass; that visit alone stalls the window on a long file.
    QTextDocument* const doc = document();
    const bool listening = doc && disconnect(doc, SIGNAL(contentsChange(int, int, int)), this,
                                             SLOT(_q_reformatBlocks(int, int, int)));
    replace();
    if (listening)
        connect(doc, SIGNAL(contentsChange(int, int, int)), this,
                SLOT(_q_reformatBlocks(int, int, int)));
}

void ChunkedHighlighter::adopt(QTextDocument* document) {
    setDocument(document);
    restart();
}

void ChunkedHighlighter::_q_reformatBlocks(int from, int charsRemoved, int charsAdded) {
    QTextDocument* const doc = document();
    if (m_applying || !doc)
        return;
    // Every line the change touched, as the base class reckons them.
    QTextBlock block = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    const int end = last.isValid() ? last.position() + last.length() : doc->characterCount();
    while (block.isValid() && block.position() < end) {
        rehighlightBlock(block);
        block = block.next();
    }
}

void ChunkedHighlighter::_q_delayedRehighlight() {
    restart();
}

void ChunkedHighlighter::rehighlightBlock(const QTextBlock& block) {
    if (!block.isValid() || block.blockNumber() > m_reached)
        return;
    const QScopedValueRollback<bool> applying(m_applying, true);
    KSyntaxHighlighting::SyntaxHighlighter::rehighlightBlock(block);
}

void ChunkedHighlighter::highlightBlock(const QString& text) {
    // Whole-document passes of the base class (new text, new definition) reach here for every
    // line at once; only lines the current pass has reached are coloured then. Without a
    // definition the base class would paint every line in the theme's text colour; leaving the
    // line alone clears its colours instead.
    if (currentBlock().blockNumber() > m_reached || !definition().isValid())
        return;
    KSyntaxHighlighting::SyntaxHighlighter::highlightBlock(text);
}

void ChunkedHighlighter::highlightSlice() {
    QTextDocument* const doc = document();
    if (!doc) {
        m_timer.stop();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const QScopedValueRollback<bool> applying(m_applying, true);
    QTextBlock block = doc->findBlockByNumber(m_reached + 1);
    while (block.isValid() && elapsed.elapsed() < sliceMilliseconds) {
        m_reached = block.blockNumber();
        KSyntaxHighlighting::SyntaxHighlighter::rehighlightBlock(block);
        block = block.next();
    }
    if (!block.isValid()) {
        m_reached = INT_MAX;
        m_timer.stop();
    }
}
