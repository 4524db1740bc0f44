#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A temporary folder on the local disk, removed with the test, that hands out a new folder inside
// it on every call.
class LocalFolders {
public:
    // A new empty folder; the number in front keeps folders of one name apart.
    QString fresh(const QString& name) {
        const QString path = m_root.filePath(QStringLiteral("%1-%2").arg(++m_count).arg(name));
        QDir().mkpath(path);
        return path;
    }
    // A path directly inside the temporary folder.
    QString filePath(const QString& name) const { return m_root.filePath(name); }

private:
    QTemporaryDir m_root;
    int m_count = 0;
};
