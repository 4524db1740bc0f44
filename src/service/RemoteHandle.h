#pragma once

#include <QtGlobal>

// An open remote file or folder. Only meaningful on the connection it was opened on: the worker
// refuses a handle from an earlier connection instead of touching freed memory.
struct RemoteHandle {
    enum class Kind { file, directory };

    Kind kind = Kind::file;
    quint64 connection = 0;
    void* pointer = nullptr;
};
