/*
 * Carries a refused host key as an error: the host, the port and the recorded and presented
 * fingerprints. These fill the three texts that DescribedError asks for: what happened, why, and
 * how to recover.
 */
#pragma once

#include "service/DescribedError.h"

// The refusal of a host key that differs from the one on record.
class HostKeyMismatchError : public DescribedError {
public:
    HostKeyMismatchError(QString host, int port, QString expected, QString actual)
        : m_host(std::move(host))
        , m_port(port)
        , m_expected(std::move(expected))
        , m_actual(std::move(actual)) {}

    const QString& host() const { return m_host; }
    int port() const { return m_port; }
    const QString& expected() const { return m_expected; }
    const QString& actual() const { return m_actual; }

    // Names the endpoint as host:port, for example "example:22", and gives both readings of a
    // changed key.
    QString description() const override {
        return QStringLiteral("The host key for ") + m_host + QLatin1Char(':') +
               QString::number(m_port) +
               QStringLiteral(" has changed. This could mean the server was reinstalled — or "
                              "that the connection is being intercepted. Connection refused.");
    }
    // Two lines, each prefixed with its role, so the user can compare the recorded and presented
    // fingerprints.
    std::optional<QString> failureReason() const override {
        return QStringLiteral("Pinned ") + m_expected + QStringLiteral("\nPresented ") + m_actual;
    }
    std::optional<QString> recoverySuggestion() const override {
        return QStringLiteral(
            "If you trust this change, forget the saved key for this host and reconnect.");
    }
    const char* what() const noexcept override { return "host key mismatch"; }

private:
    QString m_host;
    int m_port;
    QString m_expected;
    QString m_actual;
};
