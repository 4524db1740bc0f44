#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <QVector>
#include <vector>

// The locale's case-insensitive name order. For many names it prepares sort keys once, so that
// sorting a large folder does not run the full comparison at every step.
class NameCollation {
public:
    NameCollation();

    int compare(const QString& a, const QString& b) const;

    // Keys for a fixed list of names, compared by index.
    class Keys {
    public:
        int compare(int a, int b) const;
        // The keys of more names, made by the same collation, after these.
        void append(Keys&& more);

    private:
        friend class NameCollation;
        std::vector<QCollatorSortKey> m_sortKeys;
        std::vector<QString> m_folded; // the C locale, where sort keys are case-sensitive
    };
    Keys keys(const QVector<QString>& names) const;

private:
    QCollator m_collator;
    bool m_plain;
};
