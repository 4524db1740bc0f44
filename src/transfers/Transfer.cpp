/*
 * A transfer's state and byte counts change only through its setters, and each setter emits its
 * signal only when the value really changes. The id is a fresh random UUID per transfer.
 */
#include "Transfer.h"

#include <algorithm>

Transfer::Transfer(QString name, Direction direction, QString remotePath, QString localPath,
                   QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_name(std::move(name))
    , m_direction(direction)
    , m_remotePath(std::move(remotePath))
    , m_localPath(std::move(localPath)) {}

// Completed, cancelled and failed are final; queued and active are not.
bool Transfer::isFinished() const {
    return m_state == State::completed || m_state == State::cancelled || m_state == State::failed;
}

std::optional<double> Transfer::fraction() const {
    // A total below 1 means the size is unknown or the file is empty; only completion turns that
    // into full progress.
    if (m_bytesTotal < 1) {
        if (m_state == State::completed)
            return 1.0;
        return std::nullopt;
    }
    // Clamped so a done count past a stale total, such as 150 of 100, reads as 1.
    return std::min(1.0, double(m_bytesCompleted) / double(m_bytesTotal));
}

void Transfer::setState(State state, std::optional<QString> failureMessage) {
    // Only a failure carries a sentence.
    if (state != State::failed)
        failureMessage.reset();
    // With the same failed state, a different message alone still notifies.
    if (state == m_state && failureMessage == m_failureMessage)
        return;
    m_state = state;
    m_failureMessage = std::move(failureMessage);
    emit stateChanged();
}

void Transfer::setBytesCompleted(qint64 bytes) {
    if (bytes == m_bytesCompleted)
        return;
    m_bytesCompleted = bytes;
    emit bytesCompletedChanged();
}

void Transfer::setBytesTotal(qint64 bytes) {
    if (bytes == m_bytesTotal)
        return;
    m_bytesTotal = bytes;
    emit bytesTotalChanged();
}
