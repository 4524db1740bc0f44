/*
 * Checks a presented host key against the known-hosts store for one host and port. It passes the
 * key's fingerprint and type to verify, and turns a mismatch into a HostKeyMismatchError; a
 * recorded or trusted key returns normally.
 */
#include "TOFUHostKeyValidator.h"

#include "HostKeyMismatchError.h"
#include "KnownHostsStore.h"

TOFUHostKeyValidator::TOFUHostKeyValidator(QString host, int port, KnownHostsStore& store)
    : m_host(std::move(host))
    , m_port(port)
    , m_store(store) {}

void TOFUHostKeyValidator::validate(const HostKey& key) const {
    const HostKeyVerdict verdict =
        m_store.verify(m_host, m_port, hostKeyFingerprint(key), hostKeyTypeName(key));
    if (verdict.kind == HostKeyVerdict::Kind::mismatch)
        throw HostKeyMismatchError(m_host, m_port, verdict.expected, verdict.actual);
}
