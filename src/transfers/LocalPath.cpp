/*
 * Resolves download destinations and creates local folders with POSIX stat and mkdir, on paths
 * encoded by QFile::encodeName.
 */
#include "LocalPath.h"

#include "LocalFolderError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace LocalPath {

namespace {

// stat follows links, so a link to a folder passes; any stat failure counts as not a folder.
bool isFolder(const QByteArray& native) {
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// Example: folder /home/u with name ../x cleans to /home/x, which lacks the prefix /home/u/ and is
// refused; the name "." gives the folder itself.
std::optional<QString> childInside(const QString& folder, const QString& name) {
    const QString parent = QDir::cleanPath(QDir(folder).absolutePath());
    const QString child = QDir::cleanPath(parent + QLatin1Char('/') + name);
    // The root already ends with its slash.
    const QString prefix = parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/');
    if (child == parent)
        return child;
    if (!child.startsWith(prefix))
        return std::nullopt;
    // Above the root, cleaning leaves the ".." in place ("/.." stays "/..").
    const QString rest = child.mid(prefix.size());
    if (rest == QLatin1String("..") || rest.startsWith(QLatin1String("../")))
        return std::nullopt;
    return child;
}

// Checked first, so an existing folder needs no mkdir calls at all.
void makeFolders(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (isFolder(QFile::encodeName(absolute)))
        return;
    QString prefix;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        // Each level is tried from the root down; the 0777 mode is narrowed by the process umask.
        if (::mkdir(native.constData(), 0777) == 0)
            continue;
        // errno is saved right after mkdir, before isFolder's stat can change it.
        const int error = errno;
        // EEXIST alone is not enough: an existing file with that name must still fail.
        if (error == EEXIST && isFolder(native))
            continue;
        throw LocalFolderError(prefix, error);
    }
}

} // namespace LocalPath
