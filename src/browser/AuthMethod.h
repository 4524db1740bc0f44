#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>
#include <optional>

// Which credential the connection form uses.
enum class AuthMethod { password, privateKey };

namespace AuthMethods {

const QVector<AuthMethod>& all();
// "password" or "privateKey", also the stored form.
QString rawValue(AuthMethod method);
std::optional<AuthMethod> fromRawValue(const QString& raw);
// "Password" or "SSH Key".
QString label(AuthMethod method);

} // namespace AuthMethods

Q_DECLARE_METATYPE(AuthMethod)
