#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <mutex>
#include <optional>

// Outcome of checking a presented host key against the table.
struct HostKeyVerdict {
    enum class Kind { trusted, recorded, mismatch };
    Kind kind;
    QString expected; // mismatch only: the fingerprint on record
    QString actual;   // mismatch only: the fingerprint presented
};

// The fingerprints of the servers seen before, kept in the user's preferences as one JSON value.
// Entered from the connection thread (verify) and the main thread (forget).
class KnownHostsStore {
public:
    struct Record {
        QString sha256;
        QString keyType;
        QDateTime firstSeen;

        bool operator==(const Record& other) const = default;
    };
    using Table = QMap<QString, Record>;

    static inline const QString key = QStringLiteral("com.vorrel.knownHosts");

    // The one instance of the process.
    static KnownHostsStore& shared();

    // The only operation that adds entries: records a first-seen key, otherwise compares.
    HostKeyVerdict verify(const QString& host, int port, const QString& fingerprint,
                          const QString& keyTypeName);
    // Removes the entry for host and port, and rewrites the table even when there was none.
    void forget(const QString& host, int port);

    // Stored bytes to table; an undecodable value is an empty table.
    static Table decode(const QByteArray& data);
    static std::optional<QByteArray> encode(const Table& table);
    static QString entryKey(const QString& host, int port);

private:
    KnownHostsStore() = default;

    Table load() const;
    void save(const Table& table);

    std::mutex m_lock;
};
