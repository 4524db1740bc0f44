#include "FileChooser.h"

#include "widgets/LiteralText.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>

void DialogFileChooser::chooseFolder(QWidget* parent, const QString& prompt, const QString& message,
                                     const QString& startFolder,
                                     std::function<void(std::optional<QString>)> done) {
    // The message names what is saved, which may be a name from the server.
    auto* dialog = new QFileDialog(parent, LiteralText::windowTitle(message), startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

void DialogFileChooser::chooseFilesOrFolders(QWidget* parent, const QString& prompt,
                                             const QString& message,
                                             std::function<void(QStringList)> done) {
    // The platform dialogs pick files or folders, never both at once: Qt's own dialog can, when
    // its views allow several rows of either kind and the selection is read from them.
    auto* dialog = new QFileDialog(parent, LiteralText::windowTitle(message));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    dialog->setWindowModality(Qt::WindowModal);
    const auto views = dialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto chosen = std::make_shared<QStringList>();
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
        QPushButton* accept = buttons->button(QDialogButtonBox::Open);
        if (!accept)
            accept = buttons->button(QDialogButtonBox::Save);
        if (accept) {
            // Take whatever rows are selected, folders included, instead of the dialog's own check.
            accept->disconnect();
            QObject::connect(accept, &QPushButton::clicked, dialog, [dialog, views, chosen] {
                QSet<QString> paths;
                for (QAbstractItemView* view : views) {
                    auto* model = qobject_cast<QFileSystemModel*>(view->model());
                    if (!model || !view->isVisible())
                        continue;
                    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
                        paths.insert(model->filePath(index));
                }
                if (paths.isEmpty()) {
                    const QStringList typed = dialog->selectedFiles();
                    paths = QSet<QString>(typed.begin(), typed.end());
                }
                *chosen = QStringList(paths.begin(), paths.end());
                chosen->sort();
                dialog->QDialog::accept();
            });
        }
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, chosen](int result) {
        done(result == QDialog::Accepted ? *chosen : QStringList());
    });
    dialog->open();
}
