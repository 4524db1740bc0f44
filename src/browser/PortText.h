#pragma once

#include <QString>
#include <optional>

// The port as typed into the connection form.
namespace PortText {

// The text as a port number: an optional "+" or "-" and one or more ASCII digits, nothing else
// (no spaces), within 1 to 65535; none otherwise.
std::optional<int> number(const QString& text);

} // namespace PortText
