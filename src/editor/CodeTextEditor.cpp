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
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

static void initThemeResources() {
    Q_INIT_RESOURCE(themes);
}

namespace {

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

CodeTextEditor::~CodeTextEditor() = default;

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
    const QScopedValueRollback<bool> programmatic(m_programmaticUpdate, true);
    m_highlighter->replaceText([&] { setPlainText(text); });
    m_characterCount = document()->characterCount();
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
