#include "PreviewDirectory.h"

#include "service/LocalFileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The runtime folder is private to the user (0700) on every desktop that sets it; /tmp is shared.
QString privateParent() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime.isEmpty() && ::lstat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return QFile::decodeName(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/Lumet/Vorrel");
    QDir().mkpath(cache);
    QFile::setPermissions(cache,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return cache;
}

} // namespace

QString previewDirectoryPath() {
    static const QString folder = privateParent() + QStringLiteral("/vorrel-preview");
    return folder;
}

void removePreviewDirectory() {
    const QString folder = previewDirectoryPath();
    const QFileInfo info(folder);
    // A link in the folder's place is removed itself, never what it points to.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        QFile::remove(folder);
        return;
    }
    if (info.isDir())
        QDir(folder).removeRecursively();
}

QString resetPreviewDirectory() {
    removePreviewDirectory();
    const QString folder = previewDirectoryPath();
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw LocalFileError(LocalFileError::Action::create, folder, errno);
    return folder;
}
