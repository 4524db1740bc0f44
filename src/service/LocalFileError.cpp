/*
 * Builds the user-facing sentence for a local file failure from the path's last component and the
 * system's text for the stored error number, with one wording per action.
 */
#include "LocalFileError.h"

#include <QFileInfo>

#include <cstring>

LocalFileError::LocalFileError(Action action, QString path, int errorNumber)
    : m_action(action)
    , m_path(std::move(path))
    , m_errorNumber(errorNumber) {}

QString LocalFileError::description() const {
    // Only the file name is shown, not its folder.
    const QString name = QFileInfo(m_path).fileName();
    const QString reason = QString::fromLocal8Bit(std::strerror(m_errorNumber));
    switch (m_action) {
    case Action::create:
        return QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be created: ") +
               reason + QLatin1Char('.');
    case Action::read:
        return QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be read: ") +
               reason + QLatin1Char('.');
    case Action::notRegular:
        return QStringLiteral("The file “") + name +
               QStringLiteral("” couldn’t be read: it isn’t a regular file.");
    case Action::write:
        return QStringLiteral("The file “") + name + QStringLiteral("” couldn’t be written: ") +
               reason + QLatin1Char('.');
    }
    Q_UNREACHABLE();
}
