#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class FileSelection;

// Draws one entry of the file table: its icon at 34, its name (semibold for a folder, cut in the
// middle), the subtitle "{permissions}  ·  {Folder or size}  ·  {modified}", and a trailing
// symbol; a fill while hovered and the accent behind a selected row.
class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    FileRowDelegate(FileSelection* selection, QObject* parent = nullptr);

    // The subtitle of an entry: its present parts joined by two spaces, a middle dot, two spaces.
    static QString subtitle(const class RemoteFile& file);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<FileSelection> m_selection;
};
