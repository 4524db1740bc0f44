#pragma once

#include <QString>

// The one local folder, "vorrel-preview", that holds the latest preview copy. It sits in a
// per-user private location (the runtime folder, else the cache folder), is made 0700, and is
// removed without following symbolic links.

// Largest file the preview fetches, in bytes.
constexpr quint64 previewSizeLimit = 104857600;

QString previewDirectoryPath();
// Removes the folder with everything in it (failures ignored), makes it anew and returns its
// path. Throws LocalFileError when it cannot be made.
QString resetPreviewDirectory();
// Removes the folder with everything in it; never fails.
void removePreviewDirectory();
