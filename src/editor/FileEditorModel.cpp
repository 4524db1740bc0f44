/*
 * Holds one editor window's working text beside the text last loaded or saved, and moves the
 * window through its phases. load reads the remote file through the browser's service, decodes it
 * strictly as UTF-8, sets both texts and then picks editing or read-only; save writes the working
 * text and, on success, makes it the new original. Every setter goes through assign, which emits
 * the field's own signal and then recomputes the unsaved flag. Both coroutines hold a QPointer to
 * the model and touch nothing once it is gone.
 */
#include "FileEditorModel.h"

#include "DocumentText.h"
#include "browser/SFTPBrowser.h"
#include "service/UserMessage.h"
#include "service/Utf8.h"

FileEditorModel::FileEditorModel(RemoteFile file, SFTPBrowser* browser, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_browser(browser) {}

// Emits nothing for an unchanged value. The unsaved flag depends on phase, text and original text,
// so it is recomputed after a change to any field, and always after that field's own signal.
template <typename T>
void FileEditorModel::assign(T& field, const T& value, void (FileEditorModel::*changed)()) {
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
    // The cached flag makes hasUnsavedChangesChanged fire only when the flag flips: a second
    // differing keystroke keeps it true and emits nothing.
    const bool unsaved = hasUnsavedChanges();
    if (unsaved != m_hasUnsavedChanges) {
        m_hasUnsavedChanges = unsaved;
        emit hasUnsavedChangesChanged();
    }
}

void FileEditorModel::setText(const QString& text) {
    assign(m_text, text, &FileEditorModel::textChanged);
}

// The text is updated even when the edit joined a CR to an LF; the false return only asks the
// caller to show the text anew.
bool FileEditorModel::applyDocumentEdit(int position, int removed, const QString& inserted) {
    bool joined = false;
    setText(DocumentText::applyEdit(m_text, position, removed, inserted, &joined));
    return !joined;
}

void FileEditorModel::setPhase(const Phase& phase) {
    assign(m_phase, phase, &FileEditorModel::phaseChanged);
}

void FileEditorModel::setOriginalText(const QString& text) {
    assign(m_originalText, text, &FileEditorModel::originalTextChanged);
}

void FileEditorModel::setIsSaving(bool saving) {
    assign(m_isSaving, saving, &FileEditorModel::isSavingChanged);
}

void FileEditorModel::setSaveError(const std::optional<QString>& error) {
    assign(m_saveError, error, &FileEditorModel::saveErrorChanged);
}

// Loading, read-only and unavailable phases never count as unsaved, whatever the texts hold.
bool FileEditorModel::hasUnsavedChanges() const {
    return m_phase.kind == Phase::Kind::editing && m_text != m_originalText;
}

QCoro::Task<void> FileEditorModel::load() {
    // Entering loading also turns hasUnsavedChanges false.
    setPhase(Phase::loading());
    setSaveError(std::nullopt);
    if (!m_browser) {
        setPhase(Phase::unavailable(QStringLiteral("This file couldn’t be opened.")));
        co_return;
    }

    // The window may close while the read is out; nothing is touched after that.
    const QPointer<FileEditorModel> self(this);
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        // The read stops at readLimit bytes.
        bytes = co_await m_browser->service().readFile(m_file.path, readLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model may have been destroyed during the await.
    if (!self)
        co_return;
    if (failure) {
        setPhase(Phase::unavailable(
            userMessage(failure, QStringLiteral("This file couldn’t be opened."))));
        co_return;
    }
    const std::optional<QString> decoded = decodeUtf8Strictly(bytes);
    if (!decoded) {
        setPhase(Phase::unavailable(
            QStringLiteral("This file isn’t valid UTF-8 text, so it can’t be edited here.")));
        co_return;
    }
    // Both texts are set while still loading and the phase comes last, so the file arrives with no
    // unsaved changes.
    setOriginalText(*decoded);
    setText(*decoded);
    // A write bit for anybody counts: who is logged in is not considered.
    const bool writable = !m_file.permissions || (*m_file.permissions & 0222) != 0;
    setPhase(writable ? Phase::editing() : Phase::readOnly());
}

QCoro::Task<void> FileEditorModel::save() {
    // Skips a save when nothing differs, one is already running, or the browser is gone.
    if (!hasUnsavedChanges() || m_isSaving || !m_browser)
        co_return;
    setIsSaving(true);
    setSaveError(std::nullopt);

    const QPointer<FileEditorModel> self(this);
    bool failed = false;
    try {
        co_await m_browser->saveFile(m_text.toUtf8(), m_file.path);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // The changes stay unsaved, so the user can try again.
        setSaveError(QStringLiteral("Server rejected the write to “") + m_file.name +
                     QStringLiteral("”. This location may be read-only"));
    } else {
        // The working text becomes the original, which turns the unsaved flag false.
        setOriginalText(m_text);
    }
    setIsSaving(false);
}

void FileEditorModel::revert() {
    // Leaves the phase as it is; the unsaved flag turns false because both texts now match.
    setText(m_originalText);
    setSaveError(std::nullopt);
}
