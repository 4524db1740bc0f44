/*
 * Carries the path and errno of a folder that could not be made, and describes it by the folder's
 * last name and the system's text for that error.
 */
#include "LocalFolderError.h"

#include <QFileInfo>

#include <cstring>

LocalFolderError::LocalFolderError(QString path, int errorNumber)
    : m_path(std::move(path))
    , m_errorNumber(errorNumber) {}

QString LocalFolderError::description() const {
    return QStringLiteral("The folder “") + QFileInfo(m_path).fileName() +
           QStringLiteral("” couldn’t be created: ") +
           QString::fromLocal8Bit(std::strerror(m_errorNumber)) + QLatin1Char('.');
}
