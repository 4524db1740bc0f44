#pragma once

#include <QString>
#include <exception>
#include <optional>

// An error that carries its own sentence for the user: a description, and optionally a failure
// reason and a recovery suggestion.
class DescribedError : public std::exception {
public:
    virtual QString description() const = 0;
    virtual std::optional<QString> failureReason() const { return std::nullopt; }
    virtual std::optional<QString> recoverySuggestion() const { return std::nullopt; }
};
