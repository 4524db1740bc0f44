#pragma once

#include "CancellationError.h"

#include <atomic>
#include <memory>

// Shared flag that long work checks between steps; copies see the same flag.
class CancellationToken {
public:
    CancellationToken()
        : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_cancelled->store(true); }
    bool isCancelled() const { return m_cancelled->load(); }
    void throwIfCancelled() const {
        if (isCancelled())
            throw CancellationError();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
