#pragma once

#include "service/DescribedError.h"

// A local folder that could not be made on the way to a download's destination.
class LocalFolderError : public DescribedError {
public:
    LocalFolderError(QString path, int errorNumber);

    const QString& path() const { return m_path; }
    int errorNumber() const { return m_errorNumber; }

    QString description() const override;
    const char* what() const noexcept override { return "local folder error"; }

private:
    QString m_path;
    int m_errorNumber;
};
