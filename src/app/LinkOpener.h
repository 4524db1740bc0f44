#pragma once

#include "servers/SFTPUrl.h"

#include <QObject>
#include <optional>

class ContentView;
class SFTPBrowser;

// Opens the sftp:// addresses the command line and later starts hand over. While not connected,
// the launcher connects to the saved server the address names or fills the new-connection form,
// and the address's folder is shown once that connection is open; while connected to the server
// it names, its folder is shown at once. An address that cannot be opened is said in one
// sentence.
class LinkOpener : public QObject {
    Q_OBJECT

public:
    LinkOpener(SFTPBrowser& browser, ContentView& content, QObject* parent = nullptr);

    void open(const QString& text);

private:
    void connectionSettled();
    bool isConnectedTo(const SFTPUrl& url) const;
    void say(const QString& sentence);

    SFTPBrowser& m_browser;
    ContentView& m_content;
    // The address whose folder waits for its connection.
    std::optional<SFTPUrl> m_waiting;
};
