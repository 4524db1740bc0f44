#pragma once

#include "service/CancellationToken.h"
#include "service/RemoteFile.h"

#include <QObject>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>

class SFTPBrowser;

// Follows the browser window's selection and has the browser fetch the one selected file into the
// preview folder. A newer selection cancels the older fetch, whose result never shows.
class FilePreviewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    struct State {
        enum class Kind { ready, unavailable, empty, loading };
        Kind kind = Kind::empty;
        QString localPath; // ready: the fetched copy
        QString message;   // unavailable: the sentence to show
        // unavailable: whether downloading the file instead could work (not with the connection
        // gone)
        bool offersDownload = true;

        static State ready(QString path) { return {Kind::ready, std::move(path), {}, true}; }
        static State unavailable(QString message, bool offersDownload = true) {
            return {Kind::unavailable, {}, std::move(message), offersDownload};
        }
        static State empty() { return {}; }
        static State loading() { return {Kind::loading, {}, {}, true}; }
        bool operator==(const State& other) const = default;
    };

    explicit FilePreviewModel(SFTPBrowser* browser, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const std::optional<RemoteFile>& file() const { return m_file; }

    // The one selected entry, or none for no selection, several entries or an entry not listed.
    void select(const std::optional<RemoteFile>& file);

signals:
    void stateChanged();

private:
    void setState(const State& state);
    QCoro::Task<void> fetch(RemoteFile file, CancellationToken cancellation);

    QPointer<SFTPBrowser> m_browser;
    State m_state;
    std::optional<RemoteFile> m_file;
    std::optional<CancellationToken> m_loadTask;
};

Q_DECLARE_METATYPE(FilePreviewModel::State)
