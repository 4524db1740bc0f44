/*
 * Maps each colour tag to its stored name, display label and colour through one table indexed by
 * the enum's value. Reading a stored name back goes the other way by scanning the tag list.
 */
#include "ServerTag.h"

namespace ServerTags {

namespace {

struct Description {
    const char* raw;
    const char* label;
    const char* color;
};

const Description& describe(ServerTag tag) {
    static const Description descriptions[] = {
        {"blue", "Blue", "#007AFF"},   {"purple", "Purple", "#AF52DE"},
        {"pink", "Pink", "#FF2D55"},   {"orange", "Orange", "#FF9500"},
        {"green", "Green", "#34C759"}, {"teal", "Teal", "#30B0C7"},
        {"red", "Red", "#FF3B30"},     {"gray", "Gray", "#8E8E93"},
    };
    // Indexing by int(tag) needs the rows in the enum's declaration order, so a new tag needs its
    // row at the same position.
    return descriptions[int(tag)];
}

} // namespace

const QVector<ServerTag>& all() {
    static const QVector<ServerTag> tags{ServerTag::blue,   ServerTag::purple, ServerTag::pink,
                                         ServerTag::orange, ServerTag::green,  ServerTag::teal,
                                         ServerTag::red,    ServerTag::gray};
    return tags;
}

QString rawValue(ServerTag tag) {
    return QLatin1String(describe(tag).raw);
}

std::optional<ServerTag> fromRawValue(const QString& raw) {
    // Linear scan; QString equality is exact and case-sensitive, so "Blue" or " blue" gives none.
    for (ServerTag tag : all()) {
        if (rawValue(tag) == raw)
            return tag;
    }
    return std::nullopt;
}

QString label(ServerTag tag) {
    return QLatin1String(describe(tag).label);
}

QString colorName(ServerTag tag) {
    return QLatin1String(describe(tag).color);
}

} // namespace ServerTags
