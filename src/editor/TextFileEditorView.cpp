/*
 * Builds the content of one editor window around a FileEditorModel that it owns: a header with the
 * file's name, path, unsaved dot and read-only badge; a stack of pages that switches between
 * loading, the code view and an unavailable message; and a footer with the save state and the
 * Revert and Save buttons. The model's phase, text and save signals drive updatePhase, updateText
 * and updateFooter. Edits typed into the code view go back through documentEdited into the model,
 * and m_applyingEdit and m_shownText keep the model's echo from reloading the view. Loading starts
 * the first time the view is shown. Closing goes through mayClose, which may ask a window-modal
 * question and answers later through closeApproved or closeCancelled, sometimes only after a save
 * ends.
 */
#include "TextFileEditorView.h"

#include "CodeTextEditor.h"
#include "FileEditorModel.h"
#include "widgets/CapsuleBadge.h"
#include "widgets/ColorRole.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FileIcon.h"
#include "widgets/LiteralText.h"
#include "widgets/ShortcutButton.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {

using Kind = FileEditorModel::Phase::Kind;

// Diameter of the unsaved dot in logical pixels; filledCircle turns it into a pixmap at the
// screen's pixel ratio.
constexpr int dotSize = 7;
// The save error label is capped at this many lines of height; longer text is cut off below but
// stays selectable.
constexpr int errorLines = 3;
const QColor unsavedColor(255, 149, 0);
const QColor errorColor(255, 59, 48);

// A plain horizontal rule in the palette's Mid colour, placed between the header, the pages and
// the footer.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A label in the secondary colour.
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    ColorRole::setSecondary(label);
    return label;
}

// The pixmap gets size × ratio device pixels, but the circle is drawn in logical coordinates once
// the ratio is set. For example, size 7 at ratio 2 gives a 14×14 pixmap that shows a sharp 7-pixel
// circle. It is filled with transparency first because a new pixmap's contents are undefined.
QPixmap filledCircle(int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

// The widgets are stacked top to bottom: header, divider, pages, divider, footer. The pages get
// stretch 1, so they take all spare height.
TextFileEditorView::TextFileEditorView(const RemoteFile& file, SFTPBrowser* browser,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<FileEditorModel>(file, browser)) {
    setMinimumSize(480, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(divider(this));

    m_pages = new QStackedWidget(this);
    m_loading = new QWidget(m_pages);
    auto* loading = new QVBoxLayout(m_loading);
    loading->setSpacing(10);
    loading->addStretch(1);
    auto* progress = new QProgressBar(m_loading);
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    loading->addWidget(progress, 0, Qt::AlignHCenter);
    m_loadingText = secondaryLabel(QStringLiteral("Loading…"), font(), m_loading);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    loading->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_pages->addWidget(m_loading);

    // Read-only, with the language taken from the file name, until updatePhase learns that the
    // file may be edited.
    m_codeView = new CodeTextEditor(m_pages);
    m_codeView->setLanguage(CodeTextEditor::highlightLanguage(file.name));
    m_codeView->setEditable(false);
    m_pages->addWidget(m_codeView);

    m_unavailable = new ContentUnavailableView(m_pages);
    m_pages->addWidget(m_unavailable);
    layout->addWidget(m_pages, 1);

    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());

    // Bound to the model, not to this view: the model goes first when the view is torn down,
    // and the code view must not write into it after that.
    connect(m_codeView, &CodeTextEditor::contentsEdited, m_model.get(),
            [this](int position, int removed, const QString& inserted) {
                documentEdited(position, removed, inserted);
            });
    connect(m_model.get(), &FileEditorModel::phaseChanged, this, &TextFileEditorView::updatePhase);
    connect(m_model.get(), &FileEditorModel::textChanged, this, &TextFileEditorView::updateText);
    connect(m_codeView, &CodeTextEditor::textLoaded, this, &TextFileEditorView::showCodeWhenLoaded);
    // Each of the three save-state signals redraws the whole footer.
    for (auto signal : {&FileEditorModel::hasUnsavedChangesChanged,
                        &FileEditorModel::isSavingChanged, &FileEditorModel::saveErrorChanged})
        connect(m_model.get(), signal, this, &TextFileEditorView::updateFooter);
    // Lets a close that waits on a save finish once the save ends.
    connect(m_model.get(), &FileEditorModel::isSavingChanged, this,
            &TextFileEditorView::savingChanged);
    // Shows the model's starting phase at once, before any signal arrives.
    updatePhase();
}

TextFileEditorView::~TextFileEditorView() = default;

QWidget* TextFileEditorView::buildHeader() {
    const RemoteFile& file = m_model->file();
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("editorHeader"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(new FileIconView(file, 34, header), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_name = new ElidedLabel(Qt::ElideMiddle, header);
    m_name->setObjectName(QStringLiteral("editorName"));
    // Only as wide as the name, so the marks that follow sit right after it.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_name->setFont(TextStyle::monospaced(TextStyle::body, QFont::Bold));
    m_name->setText(file.name);
    row->addWidget(m_name);
    auto* dot = new QLabel(header);
    dot->setObjectName(QStringLiteral("unsavedDot"));
    dot->setAccessibleName(QStringLiteral("Unsaved changes"));
    // The dot's pixmap is made once, at the pixel ratio the widget has while it is built.
    dot->setPixmap(filledCircle(dotSize, unsavedColor, devicePixelRatioF()));
    dot->hide();
    m_dot = dot;
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_readOnly = new CapsuleBadge(QStringLiteral("lock"), QStringLiteral("Read Only"), header);
    m_readOnly->setObjectName(QStringLiteral("readOnlyBadge"));
    m_readOnly->hide();
    row->addWidget(m_readOnly, 0, Qt::AlignVCenter);
    // The stretch keeps the name, dot and badge packed at the leading edge.
    row->addStretch(1);
    texts->addLayout(row);
    m_path = new ElidedLabel(Qt::ElideMiddle, header);
    m_path->setObjectName(QStringLiteral("editorPath"));
    m_path->setFont(TextStyle::monospaced(TextStyle::caption));
    ColorRole::setSecondary(m_path);
    m_path->setText(file.path);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    return header;
}

QWidget* TextFileEditorView::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("editorFooter"));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    // The save state takes the free width, which pushes the buttons to the trailing edge.
    auto* state = new QWidget(footer);
    state->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stateLayout = new QHBoxLayout(state);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    stateLayout->setSpacing(10);
    const QFont callout = TextStyle::font(TextStyle::callout);
    m_errorIcon = new QLabel(state);
    m_errorIcon->setPixmap(SymbolIcon::tinted(QStringLiteral("exclamationmark.triangle.fill"), 16,
                                              errorColor, devicePixelRatioF()));
    stateLayout->addWidget(m_errorIcon, 0, Qt::AlignVCenter);
    m_errorText = secondaryLabel(QString(), callout, state);
    m_errorText->setObjectName(QStringLiteral("saveError"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The height allows for only errorLines lines in this label's font.
    m_errorText->setMaximumHeight(m_errorText->fontMetrics().lineSpacing() * errorLines);
    stateLayout->addWidget(m_errorText, 1);
    auto* bar = new QProgressBar(state);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    m_savingBar = bar;
    stateLayout->addWidget(m_savingBar, 0, Qt::AlignVCenter);
    m_savingText = secondaryLabel(QStringLiteral("Saving…"), callout, state);
    m_savingText->setObjectName(QStringLiteral("savingText"));
    // With stretch 1 on both the error text and this label, whichever one shows takes the width
    // left over beside the icon or bar.
    stateLayout->addWidget(m_savingText, 1, Qt::AlignVCenter);
    layout->addWidget(state, 1);

    m_revert = new ShortcutButton(QStringLiteral("Revert"),
                                  QKeySequence(int(Qt::CTRL) | int(Qt::Key_R)), footer);
    m_revert->setObjectName(QStringLiteral("revertButton"));
    connect(m_revert, &QPushButton::clicked, this, [this] { m_model->revert(); });
    layout->addWidget(m_revert);
    // Ctrl+S is deliberately left unbound: saving to a server takes a deliberate chord.
    m_save = new ShortcutButton(QStringLiteral("Save"),
                                QKeySequence(int(Qt::CTRL) | int(Qt::Key_Return)), footer);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    // The model keeps itself safe if the window closes before the write ends.
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    layout->addWidget(m_save);
    return footer;
}

QWidget* TextFileEditorView::currentPage() const {
    return m_pages->currentWidget();
}

QString TextFileEditorView::headerName() const {
    return m_name->text();
}

QString TextFileEditorView::headerPath() const {
    return m_path->text();
}

// isVisibleTo(this) checks visibility relative to this widget, so the result is right even while
// the window itself is hidden. The error wins over "Saving…", as in updateFooter, which hides the
// saving parts whenever there is an error.
QString TextFileEditorView::footerMessage() const {
    if (m_errorText->isVisibleTo(this))
        return m_errorText->text();
    if (m_savingText->isVisibleTo(this))
        return m_savingText->text();
    return {};
}

QSize TextFileEditorView::sizeHint() const {
    return QSize(760, 600);
}

// m_loadStarted makes only the first show start a load; later shows, such as after a restore, keep
// what is loaded.
void TextFileEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // Not awaited: the model reports through its fields and guards itself against closing.
    m_model->load();
}

// Maps the model's phase to the current page and the controls. Editing and read-only both go
// through updateText and then showCodeWhenLoaded, so the code view appears only once its text is
// laid out. The badge shows only when the file is read-only, and Revert and Save only while
// editing. The footer is refreshed last because the buttons' enabled state depends on it too.
void TextFileEditorView::updatePhase() {
    const FileEditorModel::Phase& phase = m_model->phase();
    switch (phase.kind) {
    case Kind::loading:
        m_pages->setCurrentWidget(m_loading);
        break;
    case Kind::editing:
    case Kind::readOnly: {
        const bool editing = phase.kind == Kind::editing;
        updateText();
        m_codeView->setEditable(editing);
        m_codeView->setAccessibleName(editing ? QStringLiteral("File contents")
                                              : QStringLiteral("File contents, read only"));
        showCodeWhenLoaded();
        break;
    }
    case Kind::unavailable:
        m_unavailable->setContent(QStringLiteral("doc.questionmark"),
                                  QStringLiteral("Can’t Edit This File"), phase.message);
        m_pages->setCurrentWidget(m_unavailable);
        break;
    }
    m_readOnly->setVisible(phase.kind == Kind::readOnly);
    m_revert->setVisible(phase.kind == Kind::editing);
    m_save->setVisible(phase.kind == Kind::editing);
    updateFooter();
}

// Ignored while an edit from the view is being applied (the model's textChanged echoes it) or when
// the text is what is already shown. Otherwise the whole text is reloaded into the code view.
void TextFileEditorView::updateText() {
    // Cheap when nothing changed: the two share one string.
    const QString& text = m_model->text();
    if (m_applyingEdit || text == m_shownText)
        return;
    m_shownText = text;
    m_codeView->loadCodeText(text);
    showCodeWhenLoaded();
}

// Runs both after a phase or text change and when the code view reports its text loaded. In any
// other phase it does nothing.
void TextFileEditorView::showCodeWhenLoaded() {
    const Kind kind = m_model->phase().kind;
    if (kind != Kind::editing && kind != Kind::readOnly)
        return;
    // A long text is laid out in the background; until it is in, nothing may be typed into the
    // text it replaces.
    if (m_codeView->isLoading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // Returning here keeps a repeated call from taking focus again.
    if (m_pages->currentWidget() == m_codeView)
        return;
    m_pages->setCurrentWidget(m_codeView);
    m_codeView->setFocus();
}

// applyDocumentEdit reports whether the model's text still matches the view after the edit.
// m_applyingEdit is set only for the length of that call, so the textChanged it causes is skipped
// in updateText, and the rollback restores it however the block ends.
void TextFileEditorView::documentEdited(int position, int removed, const QString& inserted) {
    // A read-only file shows a copy; nothing typed there may reach the model.
    if (m_model->phase().kind != Kind::editing)
        return;
    bool inStep;
    {
        const QScopedValueRollback<bool> applying(m_applyingEdit, true);
        inStep = m_model->applyDocumentEdit(position, removed, inserted);
    }
    // Updated in both outcomes, so that a later textChanged with this same text does not reload
    // the view.
    m_shownText = m_model->text();
    if (inStep)
        return;
    // Two line breaks became one: show the text as it now is, the insertion point kept.
    const int cursor = m_codeView->textCursor().position();
    m_codeView->setCodeText(m_shownText);
    QTextCursor moved = m_codeView->textCursor();
    // characterCount includes the document's final paragraph separator, so the last valid position
    // is one less. For example, with the cursor at 10 and a new text of 8 characters, the count is
    // 9 and the cursor goes to 8, the end.
    moved.setPosition(std::min(cursor, m_codeView->document()->characterCount() - 1));
    m_codeView->setTextCursor(moved);
}

// Returns true at once when a close was already approved or nothing is unsaved. A second call
// while the question is open raises that question instead of stacking another one.
bool TextFileEditorView::mayClose() {
    if (m_closeApproved || !m_model->hasUnsavedChanges())
        return true;
    if (m_closeQuestion)
        m_closeQuestion->raise();
    else
        askToSave();
    return false;
}

// The box is parented to the window, window-modal, and deletes itself when closed; m_closeQuestion
// is a QPointer, so it becomes null then. Plain text format keeps the file name from being read as
// markup.
void TextFileEditorView::askToSave() {
    auto* question = new QMessageBox(
        QMessageBox::Warning, QString(),
        QStringLiteral("Save changes to “") + LiteralText::oneLine(m_model->file().name) +
            QStringLiteral("” before closing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window());
    question->setObjectName(QStringLiteral("closeQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(QStringLiteral("If you don’t save, your changes will be lost."));
    question->button(QMessageBox::Discard)->setText(QStringLiteral("Don’t Save"));
    question->setDefaultButton(QMessageBox::Save);
    question->setEscapeButton(QMessageBox::Cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, question] {
        // Cancel, Escape and closing the box without a button all fall to the default branch and
        // keep the window open.
        switch (question->standardButton(question->clickedButton())) {
        case QMessageBox::Save:
            // Closes once the save has gone through; a failure shows and the window stays.
            m_closeAfterSave = true;
            // A save already running is not started again; its end still reaches savingChanged
            // through the isSavingChanged signal.
            if (!m_model->isSaving())
                m_model->save();
            // Also checked at once: when no save is running at this point, no isSavingChanged
            // signal will come to settle the close.
            savingChanged();
            break;
        case QMessageBox::Discard:
            m_closeApproved = true;
            emit closeApproved();
            break;
        default:
            emit closeCancelled();
            break;
        }
    });
    m_closeQuestion = question;
    question->open();
}

// Runs on every isSavingChanged, but acts only when a close waits on a save and the save is over.
// Changes still unsaved at that point mean the save did not take, so the close is cancelled.
void TextFileEditorView::savingChanged() {
    if (!m_closeAfterSave || m_model->isSaving())
        return;
    m_closeAfterSave = false;
    if (m_model->hasUnsavedChanges()) {
        emit closeCancelled();
        return;
    }
    m_closeApproved = true;
    emit closeApproved();
}

// Revert and Save are enabled only with unsaved changes and no save running. An error hides the
// saving bar and text, so while saving with an error, only the error shows.
void TextFileEditorView::updateFooter() {
    const bool unsaved = m_model->hasUnsavedChanges();
    const bool saving = m_model->isSaving();
    const std::optional<QString>& error = m_model->saveError();
    m_dot->setVisible(unsaved);
    m_revert->setEnabled(unsaved && !saving);
    m_save->setEnabled(unsaved && !saving);
    m_errorText->setText(error.value_or(QString()));
    m_errorIcon->setVisible(error.has_value());
    m_errorText->setVisible(error.has_value());
    m_savingBar->setVisible(!error && saving);
    m_savingText->setVisible(!error && saving);
}
