#include "editor/CodeTextEditor.h"

#include "editor/ChunkedHighlighter.h"
#include "editor/HighlightLanguage.h"
#include "widgets/Fonts.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

static void initThemeResources() {
    Q_INIT_RESOURCE(themes);
}

namespace {

// A text this long takes a noticeable while to lay out in one piece.
constexpr int backgroundTextSize = 256 * 1024;

const QString darkTheme = QStringLiteral("atom-one-dark");
const QString lightTheme = QStringLiteral("xcode");

KSyntaxHighlighting::Repository& repository() {
    static KSyntaxHighlighting::Repository* const shared = [] {
        initThemeResources();
        auto* repo = new KSyntaxHighlighting::Repository;
        // Our own light theme lives in the resources, under themes/.
        repo->addCustomSearchPath(QStringLiteral(":/vorrel/highlighting"));
        return repo;
    }();
    return *shared;
}

KSyntaxHighlighting::Theme themeNamed(const QString& name) {
    return repository().theme(name == darkTheme ? QStringLiteral("Atom One Dark") : name);
}

const QFont& editorFont() {
    static const QFont font = [] {
        QFont f = Fonts::fixedPitch();
        f.setPointSizeF(12);
        return f;
    }();
    return font;
}

} // namespace

CodeTextEditor::CodeTextEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_highlighter(new ChunkedHighlighter(this)) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    document()->setDocumentMargin(8);
    setViewportMargins(0, 2, 0, 2);
    // Attached while the document is empty, so nothing is coloured in one blocking pass.
    m_highlighter->setDocument(document());
    connect(document(), &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    applyTheme();
}

CodeTextEditor::~CodeTextEditor() {
    disconnect(document(), &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    // A document laid out in the background goes before the highlighter, which would otherwise
    // clear its colours line by line on the way out.
    QTextDocument* adopted = document();
    if (adopted->parent() == this) {
        setDocument(nullptr);
        delete adopted;
    }
}

std::optional<QString> CodeTextEditor::highlightLanguage(const QString& fileName) {
    return HighlightLanguage::forFileName(fileName);
}

QString CodeTextEditor::definitionName(const QString& language) {
    return HighlightLanguage::definitionName(language);
}

std::optional<QString> CodeTextEditor::language() const {
    return m_language;
}

void CodeTextEditor::setLanguage(const std::optional<QString>& language) {
    if (language == m_language)
        return;
    m_language = language;
    // An unknown name gives an invalid definition, which colours nothing.
    const KSyntaxHighlighting::Definition definition =
        repository().definitionForName(language ? definitionName(*language) : QString());
    // The pass that follows also takes away the colours of an earlier language.
    m_highlighter->restart();
    const QScopedValueRollback<bool> programmatic(m_programmaticUpdate, true);
    m_highlighter->setDefinition(definition);
}

void CodeTextEditor::setEditable(bool editable) {
    setReadOnly(!editable);
    // Still selectable and copyable when read-only.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CodeTextEditor::setCodeText(const QString& text) {
    // A text laid out in the background for an earlier call is no longer wanted.
    ++m_loads;
    m_loading = false;
    const QScopedValueRollback<bool> programmatic(m_programmaticUpdate, true);
    m_highlighter->replaceText([&] { setPlainText(text); });
    m_characterCount = document()->characterCount();
}

void CodeTextEditor::loadCodeText(const QString& text) {
    if (text.size() < backgroundTextSize) {
        setCodeText(text);
        emit textLoaded();
        return;
    }
    m_loading = true;
    layOutInBackground(text, ++m_loads);
}

QCoro::Task<void> CodeTextEditor::layOutInBackground(QString text, quint64 load) {
    const QPointer<CodeTextEditor> self(this);
    QTextDocument* laidOut = co_await QtConcurrent::run(documentOf, std::move(text), font(),
                                                        document()->documentMargin(), thread());
    if (!self || load != m_loads) {
        delete laidOut;
        co_return;
    }
    adoptDocument(laidOut);
    m_loading = false;
    emit textLoaded();
}

QTextDocument* CodeTextEditor::documentOf(QString text, QFont font, qreal margin, QThread* home) {
    // Everything that grows with the text happens here, off the window's thread: the blocks of
    // every line and the layout's count of them.
    auto* laidOut = new QTextDocument;
    laidOut->setDefaultFont(font);
    laidOut->setDocumentMargin(margin);
    laidOut->setPlainText(text);
    // Given after the text, the layout counts the lines once instead of at every one.
    laidOut->setDocumentLayout(new QPlainTextDocumentLayout(laidOut));
    laidOut->moveToThread(home);
    return laidOut;
}

void CodeTextEditor::adoptDocument(QTextDocument* laidOut) {
    const QScopedValueRollback<bool> programmatic(m_programmaticUpdate, true);
    QTextDocument* previous = document();
    disconnect(previous, &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    // The first document belongs to the text control, which deletes it itself; later ones are
    // ours.
    const bool ours = previous->parent() == this;
    laidOut->setParent(this);
    setDocument(laidOut);
    if (ours)
        delete previous;
    // Only now: the highlighter would clear the colours of the document it leaves line by line.
    m_highlighter->adopt(laidOut);
    connect(laidOut, &QTextDocument::contentsChange, this, &CodeTextEditor::documentChanged);
    m_characterCount = laidOut->characterCount();
}

void CodeTextEditor::documentChanged(int position, int removed, int added) {
    const int before = std::exchange(m_characterCount, document()->characterCount());
    if (m_programmaticUpdate || m_highlighter->isApplyingFormats())
        return;
    // Qt may count the document's closing paragraph break into a change that reaches the end;
    // it is no character of the text.
    const int beyond = position + removed - (before - 1);
    if (beyond > 0) {
        removed -= beyond;
        added -= beyond;
    }
    if (removed <= 0 && added <= 0)
        return;
    QTextCursor inserted(document());
    inserted.setPosition(position);
    inserted.setPosition(position + std::max(added, 0), QTextCursor::KeepAnchor);
    emit contentsEdited(position, std::max(removed, 0), inserted.selectedText());
}

void CodeTextEditor::keyPressEvent(QKeyEvent* event) {
    // Shift+Return would put a line separator (U+2028) into the file; code has plain new lines.
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (newLine && event->modifiers() & Qt::ShiftModifier) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QString CodeTextEditor::themeName() const {
    return m_themeName;
}

bool CodeTextEditor::isHighlighting() const {
    return m_highlighter->isHighlighting();
}

void CodeTextEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingTheme)
        applyTheme();
}

void CodeTextEditor::applyTheme() {
    const QScopedValueRollback<bool> applying(m_applyingTheme, true);
    // Our own Base and Text roles are set below; the window roles still follow the parent.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QString name = dark ? darkTheme : lightTheme;
    const QColor label = palette().color(QPalette::WindowText);

    const KSyntaxHighlighting::Theme theme = themeNamed(name);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(theme.editorColor(
                                         KSyntaxHighlighting::Theme::BackgroundColor)));
    // Uncoloured text and the insertion point are drawn in the label colour.
    colours.setColor(QPalette::Text, label);
    colours.setColor(QPalette::Highlight,
                     QColor::fromRgb(theme.editorColor(KSyntaxHighlighting::Theme::TextSelection)));
    colours.setColor(QPalette::HighlightedText, label);
    setPalette(colours);
    setFont(editorFont());

    if (name == m_themeName)
        return;
    m_themeName = name;
    m_highlighter->setTheme(theme);
    // Colours everything again in the new theme, a slice at a time.
    m_highlighter->restart();
}
