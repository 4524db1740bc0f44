#include "LocalFile.h"

#include "LocalFileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

LocalFile LocalFile::createForWriting(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Replace rather than write through: an existing link or read-only file gives way to a new
    // file, as saving a new copy would.
    if (::lstat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::unlink(native.constData());
    const int descriptor =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw LocalFileError(LocalFileError::Action::create, path, errno);
    return LocalFile(descriptor, path);
}

LocalFile LocalFile::openForReading(const QString& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; only regular files are sent.
    const QByteArray native = QFile::encodeName(path);
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        // A socket cannot be opened at all: say what it is, not the system's "no such device".
        struct stat info {};
        if (::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
            throw LocalFileError(LocalFileError::Action::notRegular, path, 0);
        throw LocalFileError(LocalFileError::Action::read, path, error);
    }
    LocalFile file(descriptor, path);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        throw LocalFileError(LocalFileError::Action::read, path, errno);
    if (!S_ISREG(info.st_mode))
        throw LocalFileError(LocalFileError::Action::notRegular, path, 0);
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return file;
}

qint64 LocalFile::sizeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_size);
}

LocalFile::LocalFile(LocalFile&& other) noexcept
    : m_descriptor(other.m_descriptor)
    , m_path(std::move(other.m_path)) {
    other.m_descriptor = -1;
}

LocalFile::~LocalFile() {
    close();
}

void LocalFile::close() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}
