/*
 * Holds the QtKeychain error code of a failed write and includes it in the user-facing message,
 * for example "(error 5)".
 */
#pragma once

#include "service/DescribedError.h"

// The keychain refused to store a secret.
class KeychainError : public DescribedError {
public:
    explicit KeychainError(qint32 status)
        : m_status(status) {}

    qint32 status() const { return m_status; }

    QString description() const override {
        return QStringLiteral("Couldn't save the password to the keychain (error %1).")
            .arg(m_status);
    }
    const char* what() const noexcept override { return "unable to store"; }

private:
    qint32 m_status;
};
