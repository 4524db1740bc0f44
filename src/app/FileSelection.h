#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The browser window's selection: the paths of the selected rows. Held by paths, so it survives a
// new listing as long as the paths still exist.
class FileSelection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QSet<QString>& paths() const { return m_paths; }
    bool contains(const QString& path) const { return m_paths.contains(path); }
    int size() const { return m_paths.size(); }
    bool isEmpty() const { return m_paths.isEmpty(); }
    // One member, the first in iteration order; empty when there is none.
    QString any() const { return m_paths.isEmpty() ? QString() : *m_paths.cbegin(); }

    void setPaths(const QSet<QString>& paths);
    void clear() { setPaths({}); }

signals:
    void changed();

private:
    QSet<QString> m_paths;
};
