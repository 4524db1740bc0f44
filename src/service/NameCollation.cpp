/*
 * Orders names case-insensitively with a QCollator for the current locale, and builds Keys that
 * hold one precomputed key per name so that a sort can compare by index instead of re-collating.
 * Under the C locale the keys are case-folded strings compared by code unit. Otherwise they are
 * collator sort keys. Keys::compare uses whichever vector is filled.
 */
#include "NameCollation.h"

#include <iterator>

NameCollation::NameCollation() {
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Decided once here; keys() fills only the folded vector when this is set, and only the
    // sort-key vector otherwise.
    m_plain = m_collator.locale().language() == QLocale::C;
}

int NameCollation::compare(const QString& a, const QString& b) const {
    return m_collator.compare(a, b);
}

NameCollation::Keys NameCollation::keys(const QVector<QString>& names) const {
    Keys keys;
    if (m_plain) {
        keys.m_folded.reserve(std::size_t(names.size()));
        for (const QString& name : names)
            keys.m_folded.push_back(name.toCaseFolded());
    } else {
        keys.m_sortKeys.reserve(std::size_t(names.size()));
        for (const QString& name : names)
            keys.m_sortKeys.push_back(m_collator.sortKey(name));
    }
    return keys;
}

// An empty folded vector means the sort keys are in use. Indices are positions in the names given
// to keys(), or after append, in the joined order; they are not range-checked.
int NameCollation::Keys::compare(int a, int b) const {
    if (!m_folded.empty())
        return m_folded[std::size_t(a)].compare(m_folded[std::size_t(b)]);
    return m_sortKeys[std::size_t(a)].compare(m_sortKeys[std::size_t(b)]);
}

void NameCollation::Keys::append(Keys&& more) {
    std::move(more.m_sortKeys.begin(), more.m_sortKeys.end(), std::back_inserter(m_sortKeys));
    std::move(more.m_folded.begin(), more.m_folded.end(), std::back_inserter(m_folded));
}
