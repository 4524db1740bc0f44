#pragma once

#include <exception>

// Cooperative cancellation of remote work; callers tell it apart from failures.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};
