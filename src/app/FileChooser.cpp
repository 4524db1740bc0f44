/*
 * Implements DialogFileChooser with window-modal file dialogs. Each dialog deletes itself on close
 * and answers through the callback when finished. The folder chooser remembers an accepted folder
 * under a preferences key, and startFolder() picks where the next one opens.
 */
#include "app/FileChooser.h"

#include "app/FilesOrFoldersDialog.h"
#include "app/Preferences.h"
#include "widgets/LiteralText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

const QString lastFolderKey = QStringLiteral("transfers/lastDownloadFolder");

QString startFolder(const QString& suggested) {
    // Tries the remembered folder first, then the suggestion; each must be non-empty and an
    // existing directory. E.g. a remembered folder that has since been deleted fails isDir(), so
    // the suggestion is tried, and the home folder is used when both fail.
    for (const QString& folder : {preferences().value(lastFolderKey).toString(), suggested}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace

void DialogFileChooser::chooseFolder(QWidget* parent, const QString& prompt, const QString& message,
                                     const QString& suggestedFolder,
                                     std::function<void(std::optional<QString>)> done) {
    // The message names what is saved, which may be a name from the server.
    auto* dialog =
        new QFileDialog(parent, LiteralText::windowTitle(message), startFolder(suggestedFolder));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        // A rejected dialog and an empty choice both answer nullopt; only an accepted folder is
        // remembered.
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            done(std::nullopt);
            return;
        }
        preferences().setValue(lastFolderKey, chosen.first());
        done(chosen.first());
    });
    dialog->open();
}

void DialogFileChooser::chooseFilesOrFolders(QWidget* parent, const QString& prompt,
                                             const QString& message,
                                             std::function<void(QStringList)> done) {
    auto* dialog = new FilesOrFoldersDialog(parent, LiteralText::windowTitle(message));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        // A cancelled dialog answers an empty list, not whatever was picked before cancelling.
        done(result == QDialog::Accepted ? dialog->chosen() : QStringList());
    });
    dialog->open();
}
