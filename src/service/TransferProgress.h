#pragma once

#include <QtGlobal>
#include <functional>

// Observer of a copy: (bytes done, bytes total). Called on the service's thread, never awaited.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;
