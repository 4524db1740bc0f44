#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// One Vorrel per user session, so that two windows never share one saved-server store. The first
// start takes Vorrel's name on the session bus and answers the desktop's application interface
// there (org.freedesktop.Application); a later start hands its address over to it and ends.
// Without a session bus every start runs on its own.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static const QString serviceName;
    static const QString objectPath;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name; false when another Vorrel holds it.
    bool claim();
    // Asks the Vorrel that holds the name to come forward and open `url` (none when empty);
    // false when it did not answer.
    static bool handOver(const QString& url);

public slots:
    // The application interface, called over the bus.
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    // Vorrel has no actions; there for the interface's sake.
    Q_SCRIPTABLE void ActivateAction(const QString& name, const QVariantList& parameters,
                                     const QVariantMap& platformData);

signals:
    // Another start asked for the window, with an address to open when `url` is not empty.
    void activated(const QString& url);

private:
    bool m_registered = false;
};
