#include "PrivateKeyFile.h"

#include "service/Utf8.h"

#include <QFile>

namespace {

// A file larger than this is no key; reading it would only fill the memory.
constexpr qint64 largestKeyFile = 1024 * 1024;

} // namespace

std::optional<QString> PrivateKeyFile::read(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > largestKeyFile)
        return std::nullopt;
    // Read one byte past the limit: a file that grew since its size was taken is no key either.
    const QByteArray bytes = file.read(largestKeyFile + 1);
    if (bytes.size() > largestKeyFile)
        return std::nullopt;
    return decodeUtf8Strictly(bytes);
}
