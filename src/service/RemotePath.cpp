/*
 * Helpers for path strings that never normalise, and the conversion between wire bytes and text
 * for names that may not be UTF-8. fromWire decodes valid UTF-8 as is and maps each byte of an
 * invalid sequence to U+DC00 plus that byte. toWire reverses this: it encodes surrogate pairs and
 * ordinary characters as UTF-8 and turns escaped lone surrogates back into single bytes. readable
 * replaces lone surrogates with U+FFFD.
 */
#include "RemotePath.h"

#include "Utf8.h"

#include <algorithm>

namespace RemotePath {

namespace {

QString withoutTrailingSlashes(const QString& path) {
    int end = path.size();
    // Keeps the first character, so "///" becomes "/" and the root survives; an empty path stays
    // empty.
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    return path.left(end);
}

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Only bytes of 0x80 and above are ever escaped, since sequenceLength accepts every byte below
// 0x80. A byte b therefore becomes U+DC80..U+DCFF.
constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

bool isContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF) {
    return byte >= low && byte <= high;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when none starts there.
int sequenceLength(const QByteArray& bytes, int at) {
    const auto byte = [&](int i) { return at + i < bytes.size() ? uchar(bytes[at + i]) : 0; };
    const uchar lead = byte(0);
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could start only overlong two-byte forms, so they fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return isContinuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong forms, no encoded surrogates.
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        // After E0 the second byte must be A0..BF, and after ED it must be 80..9F, which rejects
        // ED A0 80, an encoded surrogate.
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        return isContinuation(byte(1), low, high) && isContinuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // Nothing overlong, nothing above U+10FFFF.
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(byte(1), low, high) && isContinuation(byte(2)) &&
                       isContinuation(byte(3))
                   ? 4
                   : 0;
    }
    return 0;
}

} // namespace

QString lastComponent(const QString& path) {
    const QString stripped = withoutTrailingSlashes(path);
    if (stripped == QLatin1String("/"))
        return stripped;
    // With no slash, lastIndexOf gives -1 and the whole text is returned.
    return stripped.mid(stripped.lastIndexOf(QLatin1Char('/')) + 1);
}

QString deletingLastComponent(const QString& path) {
    const QString stripped = withoutTrailingSlashes(path);
    if (stripped == QLatin1String("/"))
        return stripped;
    const int slash = stripped.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // Repeated slashes before the last component are dropped too: "/a//b" gives "/a". "/b" leaves
    // an empty parent, which becomes "/".
    const QString parent = withoutTrailingSlashes(stripped.left(slash));
    return parent.isEmpty() ? QStringLiteral("/") : parent;
}

QString join(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? QString(QLatin1Char('/') + name)
                                        : QString(folder + QLatin1Char('/') + name);
}

QString trimmed(const QString& text) {
    int start = 0;
    int end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString fromWire(const QByteArray& bytes) {
    // Valid UTF-8 is decoded whole. The sequence-by-sequence loop below runs only when some
    // sequence is invalid.
    if (std::optional<QString> text = decodeUtf8Strictly(bytes))
        return *text;
    QString text;
    text.reserve(bytes.size());
    for (int at = 0; at < bytes.size();) {
        const int length = sequenceLength(bytes, at);
        if (length == 0) {
            // A stray 0xFF becomes U+DCFF and only that one byte is consumed, so valid text after
            // it still decodes normally.
            text += QChar(char16_t(escapeBase + uchar(bytes[at])));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return text;
}

QByteArray toWire(const QString& text) {
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    // Text without surrogates cannot hold escaped bytes, so plain UTF-8 encoding gives back the
    // bytes.
    if (std::none_of(text.begin(), text.end(), surrogate))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 3);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += QStringView(text).mid(i, 2).toUtf8();
            ++i;
        } else if (isEscapedByte(c)) {
            // U+DCFF gives back the byte 0xFF.
            bytes += char(c.unicode() - escapeBase);
        } else if (c.isSurrogate()) {
            // Not from a server: no bytes stand behind it.
            bytes += "\xEF\xBF\xBD";
        } else {
            bytes += QString(c).toUtf8();
        }
    }
    return bytes;
}

QString readable(QString text) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper pair is a real character above U+FFFF and is kept, with both halves skipped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace RemotePath
