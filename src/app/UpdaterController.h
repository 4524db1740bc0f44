#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Asks a signed feed whether a newer Vorrel exists, and says so; it never downloads or runs
// anything. The feed is one small JSON object:
//
//   {"payload": "<base64 of the release JSON bytes>",
//    "signature": "<base64 of the Ed25519 signature over exactly those bytes>"}
//
// and the release JSON, trusted only once the signature holds against the build's public key, is
//
//   {"version": "1.2.0", "url": "https://…", "notes": "…"}
//
// where the version is dotted numbers, the url an http(s) page where the user gets the release,
// and the notes (optional) plain text.
//
// `canCheckForUpdates` is false until `start`, stays false when the build names no feed or key,
// and is false while a check runs.
class UpdaterController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // What one check found.
    struct CheckResult {
        enum class Kind { updateAvailable, upToDate, failed };
        enum class Failure { none, unreachable, timedOut, badSignature, malformed };
        Kind kind = Kind::failed;
        Failure failure = Failure::none;
        QVersionNumber version; // updateAvailable: the feed's version
        QUrl downloadUrl;       // updateAvailable: where the user gets it (http or https)
        QString notes;          // updateAvailable: plain text from the feed, maybe empty
        QString message;        // failed: the sentence for the user

        static CheckResult updateAvailable(QVersionNumber version, QUrl url, QString notes) {
            return {Kind::updateAvailable, Failure::none,    std::move(version),
                    std::move(url),        std::move(notes), {}};
        }
        static CheckResult upToDate() { return {Kind::upToDate, Failure::none, {}, {}, {}, {}}; }
        static CheckResult failed(Failure failure);
        bool operator==(const CheckResult& other) const = default;
    };

    // The most the feed may weigh; a longer answer is cut off and counts as malformed.
    static constexpr qint64 maximumFeedSize = 64 * 1024;

    // The feed address and key fixed when building (VORREL_UPDATE_FEED_URL,
    // VORREL_UPDATE_PUBLIC_KEY), and the application's version.
    explicit UpdaterController(QObject* parent = nullptr);
    // `publicKey` is the raw 32-byte Ed25519 key; `currentVersion` dotted numbers.
    UpdaterController(QUrl feedUrl, QByteArray publicKey, QString currentVersion,
                      QObject* parent = nullptr);
    ~UpdaterController() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Whether a feed, a usable key and a version were given; without them checks stay off.
    bool isConfigured() const { return m_configured; }
    const QVersionNumber& currentVersion() const { return m_currentVersion; }

    // Called once at launch: from then on checks may run, when configured.
    void start();
    // Fetches the feed and emits `checkFinished`; does nothing while checks are off.
    void checkForUpdates();

    // How long a check may take from request to last byte (30 seconds unless changed).
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // Emitted after `canCheckForUpdates` is back on.
    void checkFinished(const UpdaterController::CheckResult& result);

private:
    void setCanCheckForUpdates(bool canCheck);
    void take(QNetworkReply* reply);
    void finish(QNetworkReply* reply);

    QUrl m_feedUrl;
    QByteArray m_publicKey;
    QVersionNumber m_currentVersion;
    bool m_configured = false;
    bool m_started = false;
    bool m_canCheckForUpdates = false;

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    // Set when the check itself cut the reply off (too long, too slow).
    std::optional<CheckResult::Failure> m_cutOff;
    QTimer m_deadline;
    std::chrono::milliseconds m_timeLimit{30000};
};

Q_DECLARE_METATYPE(UpdaterController::CheckResult)
