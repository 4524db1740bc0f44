#pragma once

#include "DescribedError.h"

// The errors the remote file service raises itself.
class SFTPServiceError : public DescribedError {
public:
    enum class Code {
        fileTooLarge,
        unsafeFilename,
        alreadyExists,
        notConnected,
        privateKeyInvalid,
        // A device, pipe or socket: reading one may never end, or block the server.
        notRegularFile,
        // Signing in with the SSH agent: none answers, it holds no keys, or the server took none.
        agentNotRunning,
        agentHoldsNoKeys,
        agentKeysRefused,
    };

    static SFTPServiceError fileTooLarge(quint64 size, quint64 limit);
    static SFTPServiceError unsafeFilename(const QString& name);
    static SFTPServiceError alreadyExists(const QString& name);
    static SFTPServiceError notConnected();
    static SFTPServiceError privateKeyInvalid();
    static SFTPServiceError notRegularFile(const QString& name);
    static SFTPServiceError agentNotRunning();
    static SFTPServiceError agentHoldsNoKeys();
    static SFTPServiceError agentKeysRefused();

    Code code() const { return m_code; }
    quint64 size() const { return m_size; }
    quint64 limit() const { return m_limit; }
    const QString& name() const { return m_name; }

    QString description() const override;
    const char* what() const noexcept override;

private:
    explicit SFTPServiceError(Code code)
        : m_code(code) {}

    Code m_code;
    quint64 m_size = 0;
    quint64 m_limit = 0;
    QString m_name;
};
