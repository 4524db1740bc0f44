#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>
#include <optional>

// Which credential the connection form uses.
enum class AuthMethod { password, privateKey, agent };

namespace AuthMethods {

const QVector<AuthMethod>& all();
// "password", "privateKey" or "agent", also the stored form.
QString rawValue(AuthMethod method);
std::optional<AuthMethod> fromRawValue(const QString& raw);
// "Password", "SSH Key" or "SSH Agent".
QString label(AuthMethod method);

} // namespace AuthMethods

Q_DECLARE_METATYPE(AuthMethod)
