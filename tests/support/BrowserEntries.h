#pragma once

#include "service/RemoteFile.h"

#include <QString>
#include <optional>

class SFTPBrowser;

// The entry called `name` among those the browser lists now, if there is one.
std::optional<RemoteFile> entryNamed(const SFTPBrowser& browser, const QString& name);
// Lists the shown folder again and returns the entry called `name`, as a window would get it; the
// test run stops when there is none.
RemoteFile listed(SFTPBrowser& browser, const QString& name);
