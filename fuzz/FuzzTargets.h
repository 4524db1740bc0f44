#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzz targets. Each takes the bytes of one input and returns 0; a broken property aborts,
// so that the fuzzer keeps the input as a crash. Every target builds to an executable of its own,
// whose LLVMFuzzerTestOneInput calls it.
namespace fuzz {

int gitFirstLine(const uint8_t* data, size_t size);
int gitResolve(const uint8_t* data, size_t size);
int gitCleanPathLine(const uint8_t* data, size_t size);
int gitRefName(const uint8_t* data, size_t size);
int gitObjectName(const uint8_t* data, size_t size);
int gitHead(const uint8_t* data, size_t size);
int gitGitdirFile(const uint8_t* data, size_t size);
int gitCommondir(const uint8_t* data, size_t size);
int gitPackedRefs(const uint8_t* data, size_t size);
int gitRemoteHead(const uint8_t* data, size_t size);
int knownHosts(const uint8_t* data, size_t size);
int remoteFileStoredForm(const uint8_t* data, size_t size);
int listingRecords(const uint8_t* data, size_t size);
int portText(const uint8_t* data, size_t size);
int highlightLanguage(const uint8_t* data, size_t size);

[[noreturn]] inline void fail(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// An input of two parts: what comes before its first NUL byte and what follows it. Without a
// NUL the whole input is the second part and the first is `fallback`.
struct TwoParts {
    QByteArray first;
    QByteArray second;
};

inline TwoParts twoParts(const QByteArray& input, const QByteArray& fallback) {
    const int nul = input.indexOf('\0');
    if (nul < 0)
        return {fallback, input};
    return {input.left(nul), input.mid(nul + 1)};
}

} // namespace fuzz

#define FUZZ_CHECK(property) ((property) ? void(0) : fuzz::fail(#property, __FILE__, __LINE__))
