/*
 * Keeps one running copy per session through the session bus. claim exports this object's
 * scriptable slots at a fixed path, then takes the well-known name, and records success so the
 * destructor gives both back. A later start whose claim fails calls the static handOver, which
 * sends Activate or Open to the holder and waits for its reply. The slots turn either call into
 * one activated signal: empty for Activate, carrying the first address for Open.
 */
#include "app/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

const QString SingleInstance::serviceName = QStringLiteral("com.lumet.vorrel");
const QString SingleInstance::objectPath = QStringLiteral("/com/lumet/vorrel");

namespace {
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
}

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus, this start behaves as the only one.
    if (!bus.isConnected())
        return true;
    // The object first, so that whoever sees the name finds it answering.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return true;
    // When the name can't be taken, the export is undone so nothing answers at the path without
    // the name, and false tells the caller to hand over.
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(objectPath);
        return false;
    }
    m_registered = true;
    return true;
}

bool SingleInstance::handOver(const QString& url) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPath, applicationInterface,
        url.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (url.isEmpty())
        call << QVariantMap();
    else
        call << QStringList{url} << QVariantMap();
    // A blocking call where only a real reply counts, so an error reply or no answer gives false
    // and the caller goes on running itself.
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap&) {
    emit activated(QString());
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap&) {
    // One connection at a time: the first address is the one opened.
    emit activated(uris.value(0));
}

void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}
