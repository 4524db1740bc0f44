/*
 * Test helpers that find a browser entry by exact name, optionally after listing the shown folder
 * again.
 */
#include "BrowserEntries.h"

#include "browser/SFTPBrowser.h"
#include "support/Await.h"

std::optional<RemoteFile> entryNamed(const SFTPBrowser& browser, const QString& name) {
    for (const RemoteFile& entry : browser.entries()) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

RemoteFile listed(SFTPBrowser& browser, const QString& name) {
    // Waits for the refresh first, so the entries reflect the server now, not an earlier listing.
    await(browser.refresh());
    const std::optional<RemoteFile> entry = entryNamed(browser, name);
    // qFatal ends the whole test run, not just the current test.
    if (!entry)
        qFatal("not listed");
    return *entry;
}
