#pragma once

#include <QString>
#include <optional>

// Path rules for the local side of transfers.
namespace LocalPath {

// The standardized path of `name` inside `folder` ("." and ".." resolved), or none when the name
// leads outside the folder: a remote name such as ".." or "../x" must never place a download
// elsewhere.
std::optional<QString> childInside(const QString& folder, const QString& name);

// Makes the folder and every missing folder above it; a link to a folder counts as a folder.
// Throws LocalFolderError naming the first folder that could not be made.
void makeFolders(const QString& path);

} // namespace LocalPath
