#include "app/FilesOrFoldersDialog.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>

FilesOrFoldersDialog::FilesOrFoldersDialog(QWidget* parent, const QString& title)
    : QFileDialog(parent, title) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    // Every way the dialog accepts ends here: its button, Return, a double-clicked file.
    connect(this, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        m_chosen = files;
        m_chosen.sort();
    });
}

void FilesOrFoldersDialog::accept() {
    // The dialog would open a selected folder instead of accepting it. Return in the name field
    // keeps that rule, so that typing a folder's name goes there.
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const auto* list = findChild<QListView*>(QStringLiteral("listView"));
    if (list && !(name && name->hasFocus())) {
        QStringList rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            rows << index.data(QFileSystemModel::FilePathRole).toString();
        if (!rows.isEmpty()) {
            emit filesSelected(rows);
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}
