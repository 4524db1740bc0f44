/*
 * Formats a listed entry for display, and converts it to and from a JSON object for storage.
 * toJson writes texts in readable form, adding their base64 bytes where the two differ, and writes
 * sizes above 2^53 as digit strings. fromJson checks each field's type and range and rejects the
 * whole object on any bad field, so a stored entry either reads back complete or not at all.
 * Equality and qHash cover the same six fields, with an absent optional hashed apart from a
 * present one.
 */
#include "RemoteFile.h"

#include "DisplayFormat.h"
#include "ReferenceDate.h"
#include "RemotePath.h"

#include <QHash>
#include <QJsonValue>
#include <QVariant>
#include <cmath>

std::optional<QString> RemoteFile::permissionText() const {
    if (!permissions)
        return std::nullopt;
    static constexpr char letters[] = "rwxrwxrwx";
    // Starts as nine dashes. Bit 0400 (owner read) maps to position 0, and each shift right moves
    // one position, so mode 0755 gives "rwxr-xr-x".
    QString text(9, QLatin1Char('-'));
    for (int i = 0; i < 9; ++i) {
        if (*permissions & (0400u >> i))
            text[i] = QLatin1Char(letters[i]);
    }
    return text;
}

std::optional<QString> RemoteFile::sizeText() const {
    if (isDirectory || !size)
        return std::nullopt;
    return DisplayFormat::byteCount(*size);
}

std::optional<QString> RemoteFile::modifiedText() const {
    return modifiedText(QDateTime::currentDateTime());
}

std::optional<QString> RemoteFile::modifiedText(const QDateTime& now) const {
    if (!modifiedAt)
        return std::nullopt;
    return DisplayFormat::relativeDate(*modifiedAt, now);
}

QString RemoteFile::pathExtension() const {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or a dot only at index 0, gives empty. "a.tar.gz" gives "gz", and "a." gives empty
    // as well.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

namespace {

// 2^53 = 9007199254740992; up to here every integer has an exact double.
constexpr quint64 largestExactJsonInteger = quint64(1) << 53;

} // namespace

namespace {

// A text with bytes that are not UTF-8 cannot be written as JSON text: it is written readable,
// with its exact bytes beside it under "<key>Bytes".
void insertText(QJsonObject& object, const QString& key, const QString& text) {
    const QString readable = RemotePath::readable(text);
    object.insert(key, readable);
    // Differs only when the text holds lone surrogates, the bytes that fromWire kept from invalid
    // UTF-8.
    if (readable != text)
        object.insert(key + QStringLiteral("Bytes"),
                      QString::fromLatin1(RemotePath::toWire(text).toBase64()));
}

std::optional<QString> textOf(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // The stored text must itself be readable, with no lone surrogates; anything else was not
    // written by insertText.
    if (!value.isString() || RemotePath::readable(value.toString()) != value.toString())
        return std::nullopt;
    const QString bytesKey = key + QStringLiteral("Bytes");
    // Without a bytes entry, the readable text is the exact name.
    if (!object.contains(bytesKey))
        return value.toString();
    const QJsonValue encoded = object.value(bytesKey);
    if (!encoded.isString())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The bytes must be the text's own.
    const QString text = RemotePath::fromWire(decoded.decoded);
    // Rejects invalid base64 and any bytes whose readable form differs from the stored text, so a
    // mismatched pair never yields a name.
    if (!decoded || RemotePath::readable(text) != value.toString())
        return std::nullopt;
    return text;
}

} // namespace

QJsonObject RemoteFile::toJson() const {
    // isDirectory is always written. The optional fields are written only when present, so
    // fromJson reads absence as none.
    QJsonObject object{{QStringLiteral("isDirectory"), isDirectory}};
    insertText(object, QStringLiteral("path"), path);
    insertText(object, QStringLiteral("name"), name);
    if (size) {
        // JSON text carries whole numbers exactly only up to 2^53 (Qt writes them through a
        // double): a larger size is written as its decimal digits, so that it reads back the same.
        if (*size <= largestExactJsonInteger)
            object.insert(QStringLiteral("size"), qint64(*size));
        else
            object.insert(QStringLiteral("size"), QString::number(*size));
    }
    if (permissions)
        object.insert(QStringLiteral("permissions"), qint64(*permissions));
    if (modifiedAt)
        object.insert(QStringLiteral("modifiedAt"),
                      ReferenceDate::secondsSinceReference(*modifiedAt));
    return object;
}

namespace {

// A JSON number that is a whole value within [0, maximum].
std::optional<quint64> wholeNumber(const QJsonValue& value, quint64 maximum) {
    if (!value.isDouble())
        return std::nullopt;
    // When the variant holds a LongLong, the range check is done on the integer, with no rounding
    // through double.
    const QVariant variant = value.toVariant();
    if (variant.userType() == QMetaType::LongLong) {
        const qlonglong number = variant.toLongLong();
        if (number < 0 || quint64(number) > maximum)
            return std::nullopt;
        return quint64(number);
    }
    const double number = value.toDouble();
    // double(maximum) may round up to maximum + 1, which no integer of the type holds.
    if (!std::isfinite(number) || number < 0 || number != std::floor(number) ||
        number >= double(maximum) + 1.0)
        return std::nullopt;
    return quint64(number);
}

// A size: a whole JSON number, or the decimal digits toJson writes for a size above 2^53.
std::optional<quint64> sizeOf(const QJsonValue& value) {
    if (!value.isString())
        return wholeNumber(value, ~quint64(0));
    const QString digits = value.toString();
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 size = digits.toULongLong(&ok);
    // Only canonical digit strings above 2^53 pass. "9007199254740992" would fit a number, and
    // "009007199254740993" has leading zeros; both are refused, as toJson writes neither. An empty
    // string fails the conversion.
    if (!ok || size <= largestExactJsonInteger || QString::number(size) != digits)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<RemoteFile> RemoteFile::fromJson(const QJsonObject& object) {
    const std::optional<QString> path = textOf(object, QStringLiteral("path"));
    const std::optional<QString> name = textOf(object, QStringLiteral("name"));
    const QJsonValue isDirectory = object.value(QStringLiteral("isDirectory"));
    // Path, name and isDirectory are required; a missing or invalid one rejects the object.
    if (!path || !name || !isDirectory.isBool())
        return std::nullopt;

    // Size, permissions and modifiedAt start absent and are set only when their keys exist. A
    // present key with a bad value rejects the whole object instead of dropping the field.
    RemoteFile file{*path, *name, isDirectory.toBool(), {}, {}, {}};
    if (object.contains(QStringLiteral("size"))) {
        file.size = sizeOf(object.value(QStringLiteral("size")));
        if (!file.size)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("permissions"))) {
        // A mode must be a whole number that fits 32 bits.
        const auto mode = wholeNumber(object.value(QStringLiteral("permissions")), 0xFFFFFFFFu);
        if (!mode)
            return std::nullopt;
        file.permissions = quint32(*mode);
    }
    if (object.contains(QStringLiteral("modifiedAt"))) {
        const QJsonValue seconds = object.value(QStringLiteral("modifiedAt"));
        file.modifiedAt = seconds.isDouble()
                              ? ReferenceDate::fromSecondsSinceReference(seconds.toDouble())
                              : std::nullopt;
        if (!file.modifiedAt)
            return std::nullopt;
    }
    return file;
}

const QSet<QString>& RemoteFile::nonTextExtensions() {
    // Built once, on the first call; C++ initialises a function-local static once, even when
    // threads race. Lookups are case-sensitive against these lowercase entries.
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        for (const char* extension :
             {"png", "jpg",     "jpeg",  "gif", "heic", "heif", "webp",  "bmp",    "tiff",
              "tif", "ico",     "icns",  "mp4", "mov",  "m4v",  "avi",   "mkv",    "webm",
              "wmv", "flv",     "mp3",   "m4a", "aac",  "wav",  "flac",  "ogg",    "aiff",
              "zip", "gz",      "tar",   "tgz", "bz2",  "xz",   "7z",    "rar",    "dmg",
              "pkg", "iso",     "pdf",   "doc", "docx", "xls",  "xlsx",  "ppt",    "pptx",
              "key", "numbers", "pages", "exe", "dll",  "so",   "dylib", "o",      "a",
              "bin", "class",   "wasm",  "ttf", "otf",  "woff", "woff2", "sqlite", "db"})
            set.insert(QLatin1String(extension));
        return set;
    }();
    return extensions;
}

bool RemoteFile::operator==(const RemoteFile& other) const {
    return path == other.path && name == other.name && isDirectory == other.isDirectory &&
           size == other.size && permissions == other.permissions && modifiedAt == other.modifiedAt;
}

namespace {

template <typename T> uint combine(uint seed, const T& value) {
    // Mixes each field's hash into the running seed with shifts and a constant, so the order of
    // fields changes the result.
    return seed ^ (qHash(value) + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

// Presence first, then the value only when there is one.
template <typename T> uint combine(uint seed, const std::optional<T>& value) {
    seed = combine(seed, value.has_value());
    return value ? combine(seed, *value) : seed;
}

} // namespace

// Hashes the same six fields that operator== compares, so equal files hash equally.
uint qHash(const RemoteFile& file, uint seed) {
    seed = combine(seed, file.path);
    seed = combine(seed, file.name);
    seed = combine(seed, file.isDirectory);
    seed = combine(seed, file.size);
    seed = combine(seed, file.permissions);
    return combine(seed, file.modifiedAt);
}
