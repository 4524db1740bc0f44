#pragma once

#include "CancellationError.h"
#include "SFTPWorker.h"

#include <QMetaObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

// Awaits a copy that runs on the worker a chunk at a time: chunks follow one another at once while
// no other job waits, and the next one queues behind the first that does, so other requests still
// get in between; the copy never waits for the main thread between chunks. Resumes the awaiting
// coroutine on the thread of `home` when a step reports completion or throws.
class [[nodiscard]] ChunkLoop {
public:
    // One chunk; returns true when the copy is complete.
    using Step = std::function<bool(SFTPWorker&)>;

    ChunkLoop(QObject* home, SFTPWorker* worker, Step step)
        : m_state(std::make_shared<State>()) {
        m_state->home = home;
        m_state->worker = worker;
        m_state->step = std::move(step);
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> awaiting) {
        if (!m_state->home || m_state->worker->isStopped()) {
            m_state->error = std::make_exception_ptr(CancellationError());
            return false;
        }
        m_state->awaiting = awaiting;
        queue(m_state);
        return true;
    }

    void await_resume() {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
    }

private:
    struct State {
        QPointer<QObject> home;
        SFTPWorker* worker = nullptr;
        Step step;
        std::coroutine_handle<> awaiting;
        std::exception_ptr error;
    };

    static void queue(std::shared_ptr<State> state) {
        SFTPWorker* worker = state->worker;
        worker->jobQueued();
        QMetaObject::invokeMethod(
            worker,
            [state = std::move(state)] {
                state->worker->jobStarted();
                runSteps(state);
            },
            Qt::QueuedConnection);
    }

    // Chunks one after the other while no other job waits; behind the first that does.
    static void runSteps(const std::shared_ptr<State>& state) {
        SFTPWorker* worker = state->worker;
        bool complete = false;
        do {
            worker->run(
                [&] {
                    // A service that is shutting down finishes no copy.
                    if (worker->isStopped())
                        throw CancellationError();
                    complete = state->step(*worker);
                },
                state->error);
        } while (!complete && !state->error && !worker->othersWaiting());
        if (!complete && !state->error) {
            queue(state);
            return;
        }
        // The home object outlives the worker's jobs: its owner shuts the worker down first.
        QMetaObject::invokeMethod(
            state->home.data(), [awaiting = state->awaiting] { awaiting.resume(); },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};
