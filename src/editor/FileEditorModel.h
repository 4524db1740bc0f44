#pragma once

#include "service/OptionalMetaTypes.h"
#include "service/RemoteFile.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class SFTPBrowser;

// The state of one editor window: reads one remote text file, decides whether it may be changed,
// keeps the working text beside the text last loaded or saved, and writes it back on request.
// Lives on the main thread; nothing it does throws.
class FileEditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString originalText READ originalText NOTIFY originalTextChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(std::optional<QString> saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY hasUnsavedChangesChanged)

public:
    struct Phase {
        enum class Kind { unavailable, loading, editing, readOnly };
        Kind kind = Kind::loading;
        QString message; // the sentence of an unavailable file

        static Phase unavailable(QString message) {
            return {Kind::unavailable, std::move(message)};
        }
        static Phase loading() { return {Kind::loading, {}}; }
        static Phase editing() { return {Kind::editing, {}}; }
        static Phase readOnly() { return {Kind::readOnly, {}}; }
        bool operator==(const Phase& other) const = default;
    };

    static constexpr quint64 readLimit = 5242880;

    FileEditorModel(RemoteFile file, SFTPBrowser* browser, QObject* parent = nullptr);

    const RemoteFile& file() const { return m_file; }
    const Phase& phase() const { return m_phase; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Applies an edit made in the text document that shows the text, in the document's
    // positions, so that every line ending and character the edit did not touch stays as loaded.
    // Returns false when the document no longer matches the text and must show it anew.
    bool applyDocumentEdit(int position, int removed, const QString& inserted);
    const QString& originalText() const { return m_originalText; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    // Only while editing, and only when the text differs from what was loaded or saved.
    bool hasUnsavedChanges() const;

    QCoro::Task<void> load();
    QCoro::Task<void> save();
    void revert();

signals:
    void phaseChanged();
    void textChanged();
    void originalTextChanged();
    void isSavingChanged();
    void saveErrorChanged();
    void hasUnsavedChangesChanged();

private:
    template <typename T> void assign(T& field, const T& value, void (FileEditorModel::*changed)());
    void setPhase(const Phase& phase);
    void setOriginalText(const QString& text);
    void setIsSaving(bool saving);
    void setSaveError(const std::optional<QString>& error);

    RemoteFile m_file;
    QPointer<SFTPBrowser> m_browser;
    Phase m_phase;
    QString m_text;
    QString m_originalText;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;
    bool m_hasUnsavedChanges = false;
};

Q_DECLARE_METATYPE(FileEditorModel::Phase)
