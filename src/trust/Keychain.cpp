/*
 * Stores, reads and deletes server secrets through QtKeychain jobs, waiting on each job in a local
 * event loop so callers get a result straight away. Items are grouped by a service name per kind
 * of secret and an account derived from the server id. Saving deletes first, then writes, and
 * throws on failure. Reading folds every error into an empty result, and deleting ignores errors.
 */
#include "Keychain.h"

#include "KeychainError.h"
#include "service/Utf8.h"

#include <QEventLoop>
#include <qt5keychain/keychain.h>

namespace Keychain {

namespace {

const QString prefix = QStringLiteral("com.lumet.vorrel");

// The one place that waits for the Secret Service: its jobs are asynchronous, the callers are not.
void run(QKeychain::Job& job) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // The flag covers a job that emits finished inside start(): quit() would then come before
    // exec() and the loop would never return.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

const QString& passwordService() {
    static const QString service = prefix + QStringLiteral(".server-password");
    return service;
}

const QString& passphraseService() {
    static const QString service = prefix + QStringLiteral(".key-passphrase");
    return service;
}

const QString& privateKeyService() {
    static const QString service = prefix + QStringLiteral(".private-key");
    return service;
}

QString account(const QUuid& serverId) {
    // For example, {1b4e...} becomes "1B4E..." with no braces, so the same server always maps to
    // the same account string.
    return serverId.toString(QUuid::WithoutBraces).toUpper();
}

void save(const QString& value, const QString& service, const QString& account) {
    // Deleting first means the write never meets an earlier item; a failed delete is ignored.
    remove(service, account);
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(value);
    run(job);
    if (job.error() != QKeychain::NoError)
        throw KeychainError(qint32(job.error()));
}

std::optional<QString> read(const QString& service, const QString& account) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    run(job);
    // A missing item, a refused unlock and any other job error all read as no secret.
    if (job.error() != QKeychain::NoError)
        return std::nullopt;
    return decodeUtf8Strictly(job.binaryData());
}

void remove(const QString& service, const QString& account) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    // The job's error is never checked, so removing an absent item is silent.
    run(job);
}

} // namespace Keychain
