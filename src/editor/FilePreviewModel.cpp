/*
 * Follows one selected entry and runs at most one live fetch for it through the browser. select
 * compares paths, cancels the previous token and starts a new fetch only for a file. fetch
 * publishes ready or unavailable unless its own token was cancelled meanwhile, and setState emits
 * only on a real change.
 */
#include "FilePreviewModel.h"

#include "browser/SFTPBrowser.h"
#include "service/CancellationError.h"
#include "service/UserMessage.h"

FilePreviewModel::FilePreviewModel(SFTPBrowser* browser, QObject* parent)
    : QObject(parent)
    , m_browser(browser) {}

void FilePreviewModel::setState(const State& state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void FilePreviewModel::select(const std::optional<RemoteFile>& file) {
    const std::optional<QString> newPath = file ? std::optional(file->path) : std::nullopt;
    const std::optional<QString> currentPath = m_file ? std::optional(m_file->path) : std::nullopt;
    // Selecting the same path again, even with other metadata, keeps the running fetch and the
    // shown state.
    if (newPath == currentPath)
        return;
    m_file = file;
    if (m_loadTask)
        m_loadTask->cancel();
    if (file && !file->isDirectory) {
        setState(State::loading());
        m_loadTask = CancellationToken();
        // The task is started and not awaited; its token is the only link back to it.
        fetch(*file, *m_loadTask);
        return;
    }
    setState(State::empty());
}

QCoro::Task<void> FilePreviewModel::fetch(RemoteFile file, CancellationToken cancellation) {
    if (!m_browser)
        co_return;
    const QPointer<FilePreviewModel> self(this);
    QString localPath;
    std::exception_ptr failure;
    try {
        localPath = co_await m_browser->fetchForPreview(file, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled fetch leaves whatever a newer selection shows.
    if (!self || cancellation.isCancelled())
        co_return;
    if (!failure) {
        setState(State::ready(localPath));
        co_return;
    }
    // A CancellationError from the browser ends quietly even when this token was not cancelled.
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        co_return;
    } catch (...) {
    }
    // A lost connection withholds the download offer, since downloading would fail as well.
    setState(
        State::unavailable(userMessage(failure, QStringLiteral("This file can’t be previewed.")),
                           !isConnectionLoss(failure)));
}
