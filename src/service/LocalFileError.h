#pragma once

#include "DescribedError.h"

// A failure of the local file system during a copy, with its own sentence.
class LocalFileError : public DescribedError {
public:
    enum class Action { create, read, write, notRegular };

    LocalFileError(Action action, QString path, int errorNumber);

    Action action() const { return m_action; }
    const QString& path() const { return m_path; }
    int errorNumber() const { return m_errorNumber; }

    QString description() const override;
    const char* what() const noexcept override { return "local file error"; }

private:
    Action m_action;
    QString m_path;
    int m_errorNumber;
};
