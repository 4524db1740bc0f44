/*
 * Turns address text into an action: SFTPUrl::parse gives either a URL or a sentence to show.
 * While the launcher is on screen, the URL goes to it, and any folder it names is kept in
 * m_waiting until the browser reports that it is connected and idle. If the browser is already
 * connected to the same host, port and user, it goes straight to the folder. Sentences go to the
 * launcher's notice while it is shown, and otherwise to an information box that does not block.
 */
#include "app/LinkOpener.h"

#include "app/ContentView.h"
#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"

#include <QMessageBox>

LinkOpener::LinkOpener(SFTPBrowser& browser, ContentView& content, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
    , m_content(content) {
    // Every change of the busy state is checked, but only a change that ends busy while connected
    // acts on m_waiting.
    connect(&m_browser, &SFTPBrowser::isBusyChanged, this, &LinkOpener::connectionSettled);
}

void LinkOpener::open(const QString& text) {
    const std::variant<SFTPUrl, QString> parsed = SFTPUrl::parse(text);
    if (const QString* sentence = std::get_if<QString>(&parsed)) {
        say(*sentence);
        return;
    }
    const SFTPUrl& url = std::get<SFTPUrl>(parsed);
    // A new address replaces any folder still waiting from an earlier one, even when this address
    // has no path or fails.
    m_waiting.reset();
    if (ConnectionLauncherView* launcher = m_content.launcher()) {
        if (!url.path.isEmpty())
            m_waiting = url;
        launcher->open(url);
        return;
    }
    // Reached only when no launcher is shown. The port string must parse as a number, and the
    // host, port and user must all match the address.
    if (!isConnectedTo(url)) {
        say(QStringLiteral("Vorrel is connected to another server; disconnect to open this "
                           "address."));
        return;
    }
    if (!url.path.isEmpty())
        m_browser.navigate(url.path);
}

// A connection opened or failed. One the user started for another server drops the folder; a
// failed one keeps it, for the user may try again with another password.
void LinkOpener::connectionSettled() {
    // Busy changes and disconnected states leave m_waiting untouched, so the folder outlasts a
    // failed attempt.
    if (m_browser.isBusy() || !m_browser.isConnected() || !m_waiting)
        return;
    const SFTPUrl url = *std::exchange(m_waiting, std::nullopt);
    // After the others have heard that the connection settled.
    if (isConnectedTo(url))
        QMetaObject::invokeMethod(
            this, [this, path = url.path] { m_browser.navigate(path); }, Qt::QueuedConnection);
}

bool LinkOpener::isConnectedTo(const SFTPUrl& url) const {
    const std::optional<int> port = SFTPBrowser::portNumber(m_browser.port());
    return m_browser.isConnected() && port &&
           url.names(m_browser.host(), *port, m_browser.username());
}

void LinkOpener::say(const QString& sentence) {
    if (ConnectionLauncherView* launcher = m_content.launcher()) {
        launcher->showNotice(sentence);
        return;
    }
    // Shown with open() rather than exec(), so this method returns at once. WA_DeleteOnClose frees
    // the box when it is dismissed, and plain text keeps the sentence from being read as markup.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vorrel"), sentence,
                                QMessageBox::Ok, m_content.window());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
