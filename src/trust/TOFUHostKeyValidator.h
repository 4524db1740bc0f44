#pragma once

#include "HostKey.h"

class KnownHostsStore;

// The host-key decision of one connection attempt: a first-seen key is recorded silently, a known
// one must match the record.
class TOFUHostKeyValidator {
public:
    TOFUHostKeyValidator(QString host, int port, KnownHostsStore& store);

    // Returns when the key may be used; throws HostKeyMismatchError when it differs from the
    // record.
    void validate(const HostKey& key) const;

    const QString& host() const { return m_host; }
    int port() const { return m_port; }

private:
    QString m_host;
    int m_port;
    KnownHostsStore& m_store;
};
