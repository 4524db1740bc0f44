#pragma once

#include "FileSortField.h"
#include "ListingKeys.h"
#include "service/RemoteFile.h"

#include <QVector>

// Three-way comparison of two entries by one field: negative, zero or positive.
int compareEntries(const RemoteFile& a, const RemoteFile& b, FileSortField field);

// What the shown list is made of: the sort key and direction, the name filter and the hidden-file
// switch.
struct ListingSettings {
    FileSortField sortField = FileSortField::name;
    bool sortAscending = true;
    QString filterText;
    bool showHidden = false;

    // Hidden entries dropped unless shown, the trimmed filter applied to names, then a stable
    // sort: folders first, then the field in the chosen direction, ties by name ascending.
    QVector<RemoteFile> visibleEntries(const QVector<RemoteFile>& entries) const;
    // The same with the keys of `entries` made beforehand.
    QVector<RemoteFile> visibleEntries(const QVector<RemoteFile>& entries,
                                       const ListingKeys& keys) const;

    bool operator==(const ListingSettings& other) const = default;
};
