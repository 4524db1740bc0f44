#pragma once

#include "CancellationError.h"
#include "SFTPWorker.h"

#include <QMetaObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Awaits one job on the service's worker thread and resumes the awaiting coroutine on the thread
// of `home` (the main thread). When `home` is gone before the job is queued, the await ends with
// CancellationError; when it is gone before the job finishes, the coroutine is never resumed.
template <typename T> class [[nodiscard]] SFTPRequest {
public:
    using Job = std::function<T(SFTPWorker&)>;

    SFTPRequest(QObject* home, SFTPWorker* worker, Job job)
        : m_home(home)
        , m_worker(worker)
        , m_job(std::move(job))
        , m_result(std::make_shared<Result>()) {}

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> awaiting) {
        if (!m_home || m_worker->isStopped()) {
            m_result->error = std::make_exception_ptr(CancellationError());
            return false;
        }
        QObject* home = m_home.data();
        SFTPWorker* worker = m_worker;
        worker->jobQueued();
        QMetaObject::invokeMethod(
            worker,
            [home, worker, job = std::move(m_job), result = m_result, awaiting] {
                worker->jobStarted();
                worker->run(
                    [&] {
                        if constexpr (std::is_void_v<T>)
                            job(*worker);
                        else
                            result->value.emplace(job(*worker));
                    },
                    result->error);
                QMetaObject::invokeMethod(
                    home, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return true;
    }

    T await_resume() {
        if (m_result->error)
            std::rethrow_exception(m_result->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_result->value);
    }

private:
    struct Empty {};
    struct Result {
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
        std::exception_ptr error;
    };

    QPointer<QObject> m_home;
    SFTPWorker* m_worker;
    Job m_job;
    std::shared_ptr<Result> m_result;
};
