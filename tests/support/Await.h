#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Ways for tests to run coroutines. Unlike QCoro::waitFor, a coroutine that throws ends the wait
// and its exception comes back to the test.

template <typename T> struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

namespace AwaitDetail {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

} // namespace AwaitDetail

// Starts the coroutine without waiting; the outcome fills in when it ends.
template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T>&& task) {
    auto outcome = std::make_shared<Outcome<T>>();
    AwaitDetail::settle(std::move(task), outcome);
    return outcome;
}

// Runs the coroutine to its end, turning the event loop meanwhile; returns its value or rethrows.
template <typename T> T await(QCoro::Task<T>&& task) {
    const auto outcome = start(std::move(task));
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

// Runs the coroutine to its end and returns what it threw, if anything.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T>&& task) {
    const auto outcome = start(std::move(task));
    while (!outcome->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return outcome->error;
}

// Turns the event loop until the condition holds or the time is up; unlike QTRY_*, it never
// sleeps between events, so a transfer runs at full speed meanwhile. Returns the condition.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    QTimer wakeUp;
    wakeUp.start(50);
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}
