/*
 * Shows the browser's visible entries to item views as a flat list, reading the browser's list on
 * every call instead of keeping a copy. A reset follows each visibleEntriesChanged. Once the
 * browser is gone, the model reports no rows and rowOf gives -1.
 */
#include "VisibleEntriesModel.h"

#include "SFTPBrowser.h"

VisibleEntriesModel::VisibleEntriesModel(SFTPBrowser* browser, QObject* parent)
    : QAbstractListModel(parent)
    , m_browser(browser) {
    // The list is replaced as a whole; views keep their selection by path.
    QObject::connect(browser, &SFTPBrowser::visibleEntriesChanged, this, [this] {
        // Nothing is copied between the two calls, because rows are read live; views drop every
        // index they held.
        beginResetModel();
        endResetModel();
    });
}

int VisibleEntriesModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for children, and list rows have none.
    if (parent.isValid() || !m_browser)
        return 0;
    return m_browser->visibleEntries().size();
}

QVariant VisibleEntriesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_browser)
        return {};
    const RemoteFile& file = m_browser->visibleEntries().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return file.name;
    case PathRole:
        return file.path;
    case IsDirectoryRole:
        return file.isDirectory;
    case SizeRole:
        // These stay std::optional, so an unknown value is not confused with zero.
        return QVariant::fromValue(file.size);
    case PermissionsRole:
        return QVariant::fromValue(file.permissions);
    case ModifiedAtRole:
        // An absent time becomes an invalid QDateTime.
        return file.modifiedAt.value_or(QDateTime());
    case FileRole:
        return QVariant::fromValue(file);
    default:
        return {};
    }
}

QHash<int, QByteArray> VisibleEntriesModel::roleNames() const {
    return {{Qt::DisplayRole, "display"},     {PathRole, "path"}, {NameRole, "name"},
            {IsDirectoryRole, "isDirectory"}, {SizeRole, "size"}, {PermissionsRole, "permissions"},
            {ModifiedAtRole, "modifiedAt"},   {FileRole, "file"}};
}

int VisibleEntriesModel::rowOf(const QString& path) const {
    return m_browser ? m_browser->visibleRow(path) : -1;
}
