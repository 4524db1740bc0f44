#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

// One file to move between the server and this machine. Lives on the main thread; views observe
// state and byte counts.
class Transfer : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(qint64 bytesCompleted READ bytesCompleted NOTIFY bytesCompletedChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY bytesTotalChanged)

public:
    enum class Direction { download, upload };
    Q_ENUM(Direction)
    enum class State { queued, active, completed, cancelled, failed };
    Q_ENUM(State)

    Transfer(QString name, Direction direction, QString remotePath, QString localPath,
             QObject* parent = nullptr);

    const QUuid& id() const { return m_id; }
    const QString& name() const { return m_name; }
    Direction direction() const { return m_direction; }
    const QString& remotePath() const { return m_remotePath; }
    // The local file: destination of a download, source of an upload.
    const QString& localPath() const { return m_localPath; }

    State state() const { return m_state; }
    // The sentence of a failed transfer; none in every other state.
    const std::optional<QString>& failureMessage() const { return m_failureMessage; }
    bool isFinished() const;
    qint64 bytesCompleted() const { return m_bytesCompleted; }
    qint64 bytesTotal() const { return m_bytesTotal; }
    // Progress from 0 to 1; none while the size is unknown (1 for a completed empty file).
    std::optional<double> fraction() const;

    // For the manager.
    void setState(State state, std::optional<QString> failureMessage = std::nullopt);
    void setBytesCompleted(qint64 bytes);
    void setBytesTotal(qint64 bytes);

signals:
    void stateChanged();
    void bytesCompletedChanged();
    void bytesTotalChanged();

private:
    QUuid m_id;
    QString m_name;
    Direction m_direction;
    QString m_remotePath;
    QString m_localPath;
    State m_state = State::queued;
    std::optional<QString> m_failureMessage;
    qint64 m_bytesCompleted = 0;
    qint64 m_bytesTotal = 0;
};
