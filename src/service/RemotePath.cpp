#include "RemotePath.h"

namespace RemotePath {

namespace {

QString withoutTrailingSlashes(const QString& path) {
    int end = path.size();
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    return path.left(end);
}

bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString lastComponent(const QString& path) {
    const QString stripped = withoutTrailingSlashes(path);
    if (stripped == QLatin1String("/"))
        return stripped;
    return stripped.mid(stripped.lastIndexOf(QLatin1Char('/')) + 1);
}

QString deletingLastComponent(const QString& path) {
    const QString stripped = withoutTrailingSlashes(path);
    if (stripped == QLatin1String("/"))
        return stripped;
    const int slash = stripped.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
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

} // namespace RemotePath
