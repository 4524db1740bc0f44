#include "AuthMethod.h"

namespace AuthMethods {

const QVector<AuthMethod>& all() {
    static const QVector<AuthMethod> methods{AuthMethod::password, AuthMethod::privateKey};
    return methods;
}

QString rawValue(AuthMethod method) {
    return method == AuthMethod::password ? QStringLiteral("password")
                                          : QStringLiteral("privateKey");
}

std::optional<AuthMethod> fromRawValue(const QString& raw) {
    for (AuthMethod method : all()) {
        if (rawValue(method) == raw)
            return method;
    }
    return std::nullopt;
}

QString label(AuthMethod method) {
    return method == AuthMethod::password ? QStringLiteral("Password") : QStringLiteral("SSH Key");
}

} // namespace AuthMethods
