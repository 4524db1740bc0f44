#pragma once

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Blocking waits for tests. Unlike QCoro::waitFor, a coroutine that throws ends the wait and
// its exception comes back to the test.
namespace AwaitDetail {

struct Settled {
    std::exception_ptr error;
    bool done = false;
};

template <typename T, typename Slot>
QCoro::Task<> settle(QCoro::Task<T> task, Slot* slot, Settled* settled, QEventLoop* loop)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            slot->emplace(co_await task);
    } catch (...) {
        settled->error = std::current_exception();
    }
    settled->done = true;
    loop->quit();
}

} // namespace AwaitDetail

// Runs the coroutine to its end in a nested event loop; returns its value or rethrows.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    AwaitDetail::Settled settled;
    if constexpr (std::is_void_v<T>) {
        int unused = 0;
        AwaitDetail::settle(std::move(task), &unused, &settled, &loop);
        if (!settled.done)
            loop.exec();
        if (settled.error)
            std::rethrow_exception(settled.error);
    } else {
        std::optional<T> value;
        AwaitDetail::settle(std::move(task), &value, &settled, &loop);
        if (!settled.done)
            loop.exec();
        if (settled.error)
            std::rethrow_exception(settled.error);
        return std::move(*value);
    }
}

// Runs the coroutine to its end and returns what it threw, if anything.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}
