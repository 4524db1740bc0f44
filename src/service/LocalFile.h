#pragma once

#include <QString>

// An open local file descriptor, closed when the object goes.
class LocalFile {
public:
    // Replaces whatever non-folder is at `path` with a new empty file (never following a symbolic
    // link there) and opens it for writing. Throws LocalFileError.
    static LocalFile createForWriting(const QString& path);
    // Throws LocalFileError.
    static LocalFile openForReading(const QString& path);
    // The size the file system reports, or 0 when it cannot be read.
    static qint64 sizeOf(const QString& path);

    LocalFile(LocalFile&& other) noexcept;
    LocalFile& operator=(LocalFile&&) = delete;
    ~LocalFile();

    int descriptor() const { return m_descriptor; }
    const QString& path() const { return m_path; }
    void close();

private:
    LocalFile(int descriptor, QString path)
        : m_descriptor(descriptor)
        , m_path(std::move(path)) {}

    int m_descriptor;
    QString m_path;
};
