#include "Utf8.h"

#include <QTextCodec>

std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes) {
    // Looked up once: finding a codec by name compares it with every alias, per call.
    static QTextCodec* const codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}
