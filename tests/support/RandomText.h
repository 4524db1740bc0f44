#pragma once

#include <QRandomGenerator>
#include <QString>

// Letters and digits that cannot be mistaken for one another, drawn from the system's source, for
// secrets made for a run.
inline QString randomText(int length) {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString text;
    for (int i = 0; i < length; ++i)
        text +=
            QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return text;
}
