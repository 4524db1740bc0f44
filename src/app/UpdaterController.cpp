/*
 * Checks a signed release feed. checkForUpdates turns checking off and sends one GET; take
 * collects the body on each readyRead up to a size cap; a single-shot timer aborts a slow reply.
 * finish then drains the rest, judges the outcome, turns checking back on and emits checkFinished.
 * m_cutOff is shared by these three: it records a stop the check caused itself, and that reason
 * wins over the error the abort produces. evaluate trusts the release JSON only after the Ed25519
 * signature over its exact bytes holds.
 */
#include "UpdaterController.h"

#include "UpdateFeedConfig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace {

constexpr int ed25519KeySize = 32;
constexpr int ed25519SignatureSize = 64;

using Failure = UpdaterController::CheckResult::Failure;
using CheckResult = UpdaterController::CheckResult;

// OpenSSL takes unsigned bytes; this views a QByteArray's data as such, without copying.
const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Deleters so unique_ptr frees the OpenSSL objects on every return path.
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Null for a key of any length other than 32, or when OpenSSL refuses the bytes.
PKey publicKey(const QByteArray& raw) {
    if (raw.size() != ed25519KeySize)
        return nullptr;
    return PKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(raw), raw.size()));
}

bool verified(const QByteArray& rawKey, const QByteArray& message, const QByteArray& signature) {
    const PKey key = publicKey(rawKey);
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    // Short-circuits in order, so no OpenSSL call is made for a missing key or context or a
    // signature that isn't 64 bytes. Ed25519 takes no separate digest, hence the null digest in
    // the init and the one-shot verify over the whole message.
    const bool good =
        key && context && signature.size() == ed25519SignatureSize &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(message),
                         message.size()) == 1;
    // A refused signature leaves entries on this thread's OpenSSL error queue; nothing reads them.
    ERR_clear_error();
    return good;
}

std::optional<QByteArray> strictBase64(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    // Aborting on decoding errors makes any stray character fail rather than be skipped, so only
    // exact base64 counts; a non-string value fails before this.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Dotted numbers only ("1.2.0"); suffixes such as "-beta" are not versions here.
QVersionNumber strictVersion(const QString& text) {
    // Checked by pattern rather than through fromString's suffix index: g++ 12 at -O2 returned an
    // empty version from the variant that read the index.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // Text that is not dotted numbers is swapped for an empty string, whose parse is a null
    // version that callers treat as invalid. For example, "1.2.0" parses, while "1.2.0-beta" and
    // "v1.2" give null.
    return QVersionNumber::fromString(dotted.match(text).hasMatch() ? text : QString());
}

// Only a web page may be offered, and one whose address shows its real host.
bool isDownloadUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    // A user name or password before the host is refused, so the address shown reads as its real
    // host.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isFeedUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    // The feed needs only a web scheme and a host.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

// The body of a feed, judged: the signature first, then the release it vouches for.
CheckResult evaluate(const QByteArray& body, const QByteArray& key, const QVersionNumber& current) {
    const QJsonDocument envelope = QJsonDocument::fromJson(body);
    if (!envelope.isObject())
        return CheckResult::failed(Failure::malformed);
    // Both fields must be strings of strict base64; a missing field is undefined and fails as
    // malformed.
    const std::optional<QByteArray> payload = strictBase64(envelope.object().value(u"payload"));
    const std::optional<QByteArray> signature = strictBase64(envelope.object().value(u"signature"));
    if (!payload || !signature)
        return CheckResult::failed(Failure::malformed);
    // The signature is checked before the payload is parsed at all, so unsigned JSON never reaches
    // the parser below.
    if (!verified(key, *payload, *signature))
        return CheckResult::failed(Failure::badSignature);

    const QJsonDocument release = QJsonDocument::fromJson(*payload);
    if (!release.isObject())
        return CheckResult::failed(Failure::malformed);
    const QJsonObject fields = release.object();
    const QJsonValue versionField = fields.value(u"version");
    const QJsonValue urlField = fields.value(u"url");
    const QJsonValue notesField = fields.value(u"notes");
    // Notes may be absent but not of another type; version and url must be strings.
    if (!versionField.isString() || !urlField.isString() ||
        !(notesField.isUndefined() || notesField.isString()))
        return CheckResult::failed(Failure::malformed);
    const QVersionNumber version = strictVersion(versionField.toString());
    // StrictMode makes a url with disallowed characters invalid rather than quietly corrected.
    const QUrl url(urlField.toString(), QUrl::StrictMode);
    if (version.isNull() || !isDownloadUrl(url))
        return CheckResult::failed(Failure::malformed);

    // 1.2 and 1.2.0 are the same release.
    if (QVersionNumber::compare(version.normalized(), current.normalized()) <= 0)
        return CheckResult::upToDate();
    // Reached only when the feed is newer, and segments compare as numbers, so a feed of 1.10
    // beats a running 1.9. Absent notes become an empty string.
    return CheckResult::updateAvailable(version, url, notesField.toString());
}

} // namespace

// Failure::none shares the unreachable message, so every failed result carries a sentence for the
// user.
UpdaterController::CheckResult UpdaterController::CheckResult::failed(Failure failure) {
    QString message;
    switch (failure) {
    case Failure::unreachable:
    case Failure::none:
        message = QStringLiteral("Vorrel couldn’t reach the update server. Check your internet "
                                 "connection and try again.");
        break;
    case Failure::timedOut:
        message = QStringLiteral("The update server didn’t answer in time. Try again later.");
        break;
    case Failure::badSignature:
        message = QStringLiteral("The update information couldn’t be verified, so Vorrel "
                                 "ignored it.");
        break;
    case Failure::malformed:
        message = QStringLiteral("The update server sent information Vorrel couldn’t read.");
        break;
    }
    return {Kind::failed, failure, {}, {}, {}, std::move(message)};
}

UpdaterController::UpdaterController(QObject* parent)
    : UpdaterController(QUrl(QStringLiteral(VORREL_UPDATE_FEED_URL)),
                        QByteArray::fromBase64(QByteArrayLiteral(VORREL_UPDATE_PUBLIC_KEY)),
                        QCoreApplication::applicationVersion(), parent) {}

UpdaterController::UpdaterController(QUrl feedUrl, QByteArray publicKey, QString currentVersion,
                                     QObject* parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_publicKey(std::move(publicKey))
    , m_currentVersion(strictVersion(currentVersion)) {
    qRegisterMetaType<UpdaterController::CheckResult>();
    // Checks stay off unless the feed is an http(s) address with a host, the key is 32 bytes
    // OpenSSL accepts, and the version is dotted numbers. The key object here is built only as a
    // test and freed at once.
    m_configured =
        isFeedUrl(m_feedUrl) && ::publicKey(m_publicKey) != nullptr && !m_currentVersion.isNull();
    // A refused key can leave entries on OpenSSL's error queue.
    ERR_clear_error();
    m_deadline.setSingleShot(true);
    // The abort makes the reply emit finished, so finish reports timedOut; with the reply already
    // gone there is nothing to do.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_cutOff = Failure::timedOut;
        m_reply->abort();
    });
}

UpdaterController::~UpdaterController() {
    // Nothing answers a check that outlives the controller.
    if (m_reply) {
        // Disconnected first, so the finished signal the abort emits can't reach finish on a
        // controller being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void UpdaterController::setCanCheckForUpdates(bool canCheck) {
    if (m_canCheckForUpdates == canCheck)
        return;
    m_canCheckForUpdates = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

void UpdaterController::start() {
    if (m_started)
        return;
    m_started = true;
    if (m_configured)
        setCanCheckForUpdates(true);
}

void UpdaterController::checkForUpdates() {
    if (!m_canCheckForUpdates)
        return;
    // Turned off before the request, so a call during a running check returns at once; finish
    // turns it back on.
    setCanCheckForUpdates(false);
    // The network manager is made on the first check and is parented to the controller.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);

    QNetworkRequest request(m_feedUrl);
    // The signature makes any server's copy trustworthy, but never step down from https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(QStringLiteral("Vorrel/") + m_currentVersion.toString()));

    // The body and the cut-off reason start fresh for each check.
    m_body.clear();
    m_cutOff.reset();
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // Each connection captures the reply, so the handlers still have it after m_reply is cleared.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { take(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    m_deadline.start(m_timeLimit);
}

void UpdaterController::take(QNetworkReply* reply) {
    if (m_cutOff)
        return;
    // Reads one byte past the limit, so an answer of exactly the limit still counts.
    m_body += reply->read(maximumFeedSize + 1 - m_body.size());
    // With a limit of 65536 and 65000 bytes held, up to 537 more are read. Reaching 65537 marks
    // the feed malformed and aborts the reply.
    if (m_body.size() > maximumFeedSize) {
        m_cutOff = Failure::malformed;
        if (reply->isRunning())
            reply->abort();
    }
}

void UpdaterController::finish(QNetworkReply* reply) {
    // Stopping the timer and clearing m_reply first keeps the deadline from aborting a reply that
    // is already done.
    m_deadline.stop();
    // Deleted later, so the reply stays readable to the end of this function.
    reply->deleteLater();
    m_reply = nullptr;

    // Bytes still waiting in the reply are read here, under the same cap.
    if (!m_cutOff && reply->error() == QNetworkReply::NoError)
        take(reply);
    CheckResult result;
    // A cut-off wins, because the abort it caused also sets an error that would otherwise read as
    // unreachable. Any HTTP status other than 200 counts as unreachable.
    if (m_cutOff)
        result = CheckResult::failed(*m_cutOff);
    else if (reply->error() != QNetworkReply::NoError ||
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        result = CheckResult::failed(Failure::unreachable);
    else
        result = evaluate(m_body, m_publicKey, m_currentVersion);
    m_body.clear();

    // Checking is back on before checkFinished, so a handler may start another check at once.
    setCanCheckForUpdates(true);
    emit checkFinished(result);
}
