/*
 * Maps each authentication method to a stored string and a display label, and back from the stored
 * string.
 */
#include "AuthMethod.h"

namespace AuthMethods {

const QVector<AuthMethod>& all() {
    // This order is the order fromRawValue searches and the order callers receive the methods in.
    static const QVector<AuthMethod> methods{AuthMethod::password, AuthMethod::privateKey,
                                             AuthMethod::agent};
    return methods;
}

QString rawValue(AuthMethod method) {
    switch (method) {
    case AuthMethod::password:
        return QStringLiteral("password");
    case AuthMethod::privateKey:
        return QStringLiteral("privateKey");
    case AuthMethod::agent:
        return QStringLiteral("agent");
    }
    // Reached only for a value outside the enum, since the switch covers all three.
    Q_UNREACHABLE();
}

// An exact, case-sensitive match against each method's raw value; any other string, the empty one
// included, gives nullopt.
std::optional<AuthMethod> fromRawValue(const QString& raw) {
    for (AuthMethod method : all()) {
        if (rawValue(method) == raw)
            return method;
    }
    return std::nullopt;
}

QString label(AuthMethod method) {
    switch (method) {
    case AuthMethod::password:
        return QStringLiteral("Password");
    case AuthMethod::privateKey:
        return QStringLiteral("SSH Key");
    case AuthMethod::agent:
        return QStringLiteral("SSH Agent");
    }
    Q_UNREACHABLE();
}

} // namespace AuthMethods
