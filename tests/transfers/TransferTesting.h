#pragma once

#include "transfers/Transfer.h"
#include "transfers/TransferManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <functional>

// What the transfer tests share: file contents, trees on disk, waiting on the queue, and a record
// of every state a manager's transfers went through.
namespace TransferTesting {

inline QByteArray pattern(qint64 size, int seed = 0) {
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < bytes.size(); ++i)
        bytes[int(i)] = char((i * 131 + i / 251 + seed) & 0xFF);
    return bytes;
}

inline void writeLocal(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
}

// Every entry below `root` (hidden ones too, links not followed) by relative path: a file's
// bytes, "<folder>" for a folder, "-> target" for a link.
inline QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            entries.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(relative, "<folder>");
        } else {
            QFile file(path);
            entries.insert(relative,
                           file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    return entries;
}

// Turns the event loop until `done` holds, checking after every turn; false after `timeoutMs`.
inline bool until(const std::function<bool()>& done, int timeoutMs = 60000) {
    QTimer wake;
    wake.start(20);
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline bool drained(const TransferManager& manager) {
    return until([&] { return !manager.isRunning() && manager.activeCount() == 0; });
}

inline QStringList remotePaths(const TransferManager& manager) {
    QStringList paths;
    for (const Transfer* transfer : manager.transfers())
        paths << transfer->remotePath();
    return paths;
}

inline QString stateName(Transfer::State state) {
    switch (state) {
    case Transfer::State::queued:
        return QStringLiteral("queued");
    case Transfer::State::active:
        return QStringLiteral("active");
    case Transfer::State::completed:
        return QStringLiteral("completed");
    case Transfer::State::cancelled:
        return QStringLiteral("cancelled");
    case Transfer::State::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// "name:state" for every state change of every transfer the manager gains, in order.
class Journal {
public:
    explicit Journal(TransferManager& manager) {
        QObject::connect(
            &manager, &TransferManager::transferAdded, &m_context, [this](Transfer* transfer) {
                QObject::connect(transfer, &Transfer::stateChanged, &m_context, [this, transfer] {
                    m_lines << transfer->name() + QLatin1Char(':') + stateName(transfer->state());
                });
            });
    }

    const QStringList& lines() const { return m_lines; }
    // The names in the order they became active.
    QStringList started() const {
        QStringList names;
        for (const QString& line : m_lines) {
            if (line.endsWith(QLatin1String(":active")))
                names << line.section(QLatin1Char(':'), 0, -2);
        }
        return names;
    }

private:
    QObject m_context;
    QStringList m_lines;
};

} // namespace TransferTesting
