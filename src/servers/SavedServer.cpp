/*
 * Computes views of a stored record; unknown raw tag or method strings fall back to blue and
 * password instead of failing.
 */
#include "SavedServer.h"

ServerTag SavedServer::tag() const {
    return ServerTags::fromRawValue(tagRaw).value_or(ServerTag::blue);
}

AuthMethod SavedServer::authMethod() const {
    return AuthMethods::fromRawValue(authMethodRaw).value_or(AuthMethod::password);
}

QString SavedServer::displayName() const {
    return label.isEmpty() ? host : label;
}

QString SavedServer::addressLine() const {
    return username + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}
