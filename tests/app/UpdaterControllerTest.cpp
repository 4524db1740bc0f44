/*
 * Tests UpdaterController and its CheckForUpdatesView menu command against a feed served over HTTP
 * on 127.0.0.1. Each test builds a controller from a feed URL, a raw Ed25519 public key and the
 * current version, calls start(), and then runs a check. The feed body is a JSON envelope holding
 * a base64 payload and signature, signed by a SigningKey generated for the run, while a second key
 * supplies signatures that must fail. FeedServer answers every request with one stored response,
 * or holds it open, and counts requests; init and cleanup give every test a fresh server. check()
 * is the shared path: it proves the canCheckForUpdates flag goes off and back on around exactly
 * one checkFinished, then hands back the result.
 */
#include "app/UpdaterController.h"
#include "app/CheckForUpdatesView.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <openssl/evp.h>
#include <optional>

using CheckResult = UpdaterController::CheckResult;
using Failure = CheckResult::Failure;

// Lets a failing QCOMPARE of two CheckResults print their fields; the text is returned as a
// qstrdup heap copy, the form QTest's toString overloads use.
char* toString(const CheckResult& result) {
    const QString text =
        QStringLiteral("kind %1, failure %2, version %3, url %4, notes \"%5\"")
            .arg(int(result.kind))
            .arg(int(result.failure))
            .arg(result.version.toString(), result.downloadUrl.toString(), result.notes);
    return qstrdup(text.toUtf8().constData());
}

namespace {

// Views the array's bytes without copying; the pointer is valid only while data lives and is
// unchanged.
const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// An Ed25519 key pair made for the run.
class SigningKey {
public:
    // EVP_PKEY_Q_keygen returns null on failure, which aborts the run rather than letting later
    // tests sign with no key.
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
        if (!m_key)
            qFatal("cannot generate an Ed25519 key");
    }

    // Exports the raw 32-byte public key, the form the controllers here are given; any other
    // length aborts the run.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t size = raw.size();
        if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                        &size) != 1 ||
            size != 32)
            qFatal("cannot export the public key");
        return raw;
    }

    // Ed25519 signs the whole message in one EVP_DigestSign call with no digest named, and always
    // yields 64 bytes; a new context is made per call.
    QByteArray sign(const QByteArray& message) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = signature.size();
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                           bytes(message), message.size()) != 1 ||
            size != 64)
            qFatal("cannot sign");
        return signature;
    }

private:
    std::shared_ptr<EVP_PKEY> m_key;
};

// Builds the compact JSON release payload; notes are left out when undefined or null, so the
// "without notes" row has no notes key, while a non-string value such as 5 goes in as is.
QByteArray release(const QString& version, const QString& url, const QJsonValue& notes = {}) {
    QJsonObject fields{{QStringLiteral("version"), version}, {QStringLiteral("url"), url}};
    if (!notes.isUndefined() && !notes.isNull())
        fields.insert(QStringLiteral("notes"), notes);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact);
}

// The feed's body; `size`, when given, pads it with an unknown field to exactly that many bytes.
QByteArray envelope(const QByteArray& payload, const QByteArray& signature, int size = 0) {
    // A negative padding leaves the field out; zero or more adds a padding string of that many 'x'
    // characters.
    const auto make = [&](int padding) {
        QJsonObject fields{
            {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
            {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
        if (padding >= 0)
            fields.insert(QStringLiteral("padding"), QString(padding, QLatin1Char('x')));
        return QJsonDocument(fields).toJson(QJsonDocument::Compact);
    };
    if (size == 0)
        return make(-1);
    // Each 'x' adds exactly one byte to the compact JSON, so the padding is the target minus the
    // size with empty padding; e.g. if make(0) is 300 bytes and size is 1000, 700 x's give 1000
    // bytes. A target below make(0)'s size yields a negative padding, a mismatch and an abort.
    const QByteArray body = make(size - make(0).size());
    if (body.size() != size)
        qFatal("padding went wrong");
    return body;
}

// An HTTP server on 127.0.0.1 that answers every GET with one fixed response, or never answers.
class FeedServer : public QObject {
public:
    // listen() with no port picks a free one, which url() reports.
    FeedServer() {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("cannot listen on 127.0.0.1");
        // One newConnection signal may cover several pending sockets, so all are drained.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort()));
    }
    int requests() const { return m_requests; }

    // Stores one complete HTTP/1.1 response; the reason phrase is "OK" only for 200.
    // Content-Length lets the client know where the body ends, and setting m_answer makes a later
    // serve answer again after stayQuiet.
    void serve(int status, const QByteArray& body) {
        m_answer = true;
        m_response = "HTTP/1.1 " + QByteArray::number(status) + " " +
                     (status == 200 ? "OK" : "Failed") +
                     "\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // Requests are still counted but never answered, so the client's time limit decides the
    // result.
    void stayQuiet() { m_answer = false; }

private:
    // Parenting the socket to the server frees it with the server; the request buffer is shared by
    // the lambda because the header may arrive over several readyRead signals.
    void accept(QTcpSocket* socket) {
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            *request += socket->readAll();
            // A GET ends at the blank line after the headers, so nothing is sent until it arrives.
            if (!request->contains("\r\n\r\n"))
                return;
            ++m_requests;
            if (!m_answer)
                return;
            socket->write(m_response);
            socket->disconnectFromHost();
        });
        // Each socket is freed once the peer or the server closes it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QByteArray m_response;
    bool m_answer = true;
    // Counts completed request headers over all connections.
    int m_requests = 0;
};

// An address where nothing listens: a port just given up.
QUrl closedPort() {
    // Binds a free port and closes it before returning, so the returned address names a port
    // nothing here listens on.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("cannot listen on 127.0.0.1");
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port));
}

// How a row's feed is served.
enum class Serving { answer, closedPort, noAnswer };

// Version given to every controller; rows compare feed versions against it.
const QString currentVersion = QStringLiteral("1.1.0");
const QString downloadPage = QStringLiteral("https://vorrel.example/download");

} // namespace

// Lets Serving be a QTest data column.
Q_DECLARE_METATYPE(Serving)

class UpdaterControllerTest : public QObject {
    Q_OBJECT

    SigningKey key;
    // Signs feeds whose signatures must not verify against key's public key.
    SigningKey otherKey;
    // Recreated by init so request counts start at zero for each run.
    std::unique_ptr<FeedServer> server;

    // Signs with key, whose public key is the one the controllers are given.
    QByteArray signedFeed(const QByteArray& payload, int size = 0) const {
        return envelope(payload, key.sign(payload), size);
    }

    // Runs one check to its end, checking the flag on the way.
    void check(UpdaterController& updater, CheckResult& result) {
        QSignalSpy flag(&updater, &UpdaterController::canCheckForUpdatesChanged);
        QSignalSpy finished(&updater, &UpdaterController::checkFinished);
        // Records the flag at the moment checkFinished is emitted, showing it is already back on
        // when listeners hear the result.
        std::optional<bool> flagAtResult;
        connect(&updater, &UpdaterController::checkFinished, this,
                [&] { flagAtResult = updater.canCheckForUpdates(); });
        updater.checkForUpdates();
        QVERIFY(!updater.canCheckForUpdates());
        // A second request while one runs is ignored.
        updater.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        // Drops this lambda's connection before its captured locals go out of scope.
        updater.disconnect(this);
        QVERIFY(updater.canCheckForUpdates());
        QVERIFY(flagAtResult.has_value() && *flagAtResult);
        // Exactly two changes, off then on, so the ignored second request emitted nothing.
        QCOMPARE(flag.count(), 2);
        QCOMPARE(flag.at(0).at(0).toBool(), false);
        QCOMPARE(flag.at(1).at(0).toBool(), true);
        result = finished.at(0).at(0).value<CheckResult>();
    }

private slots:
    // QTest calls init and cleanup around each test function and data row.
    void init() { server = std::make_unique<FeedServer>(); }
    void cleanup() { server.reset(); }

    // The flag and the menu command stay off until start, and for good without a feed, a key
    // or a version; a second start changes nothing.
    void startTurnsChecksOn_data() {
        // Rows: an https or plain http feed with a 32-byte key and plain version is configured; an
        // empty feed, another scheme, an empty or 31-byte key, an empty or suffixed version are
        // not.
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("configured");
        const QString feed = QStringLiteral("https://updates.vorrel.example/feed.json");
        const QByteArray publicKey = key.publicKey();
        QTest::newRow("configured") << feed << publicKey << currentVersion << true;
        QTest::newRow("plain http feed") << QStringLiteral("http://127.0.0.1:1/feed.json")
                                         << publicKey << currentVersion << true;
        QTest::newRow("no feed") << QString() << publicKey << currentVersion << false;
        QTest::newRow("feed not over http")
            << QStringLiteral("ftp://updates.vorrel.example/feed.json") << publicKey
            << currentVersion << false;
        QTest::newRow("no key") << feed << QByteArray() << currentVersion << false;
        QTest::newRow("key one byte short")
            << feed << publicKey.left(31) << currentVersion << false;
        QTest::newRow("no version") << feed << publicKey << QString() << false;
        QTest::newRow("version with a suffix")
            << feed << publicKey << QStringLiteral("1.1.0-beta") << false;
    }
    void startTurnsChecksOn() {
        QFETCH(QString, feed);
        QFETCH(QByteArray, publicKey);
        QFETCH(QString, version);
        QFETCH(bool, configured);

        UpdaterController updater(QUrl(feed), publicKey, version);
        QWidget window;
        CheckForUpdatesView command(&updater, &window);
        QCOMPARE(command.text(), QStringLiteral("Check for Updates…"));
        QCOMPARE(updater.isConfigured(), configured);
        // The flag stays off before start even when configured.
        QVERIFY(!updater.canCheckForUpdates());
        QVERIFY(!command.isEnabled());

        QSignalSpy flag(&updater, &UpdaterController::canCheckForUpdatesChanged);
        updater.start();
        QCOMPARE(updater.canCheckForUpdates(), configured);
        QCOMPARE(command.isEnabled(), configured);
        // start turns the flag on once; the second start emits nothing more.
        QCOMPARE(flag.count(), configured ? 1 : 0);
        updater.start();
        QCOMPARE(flag.count(), configured ? 1 : 0);

        if (!configured) {
            // Triggering a disabled command, or checking directly, starts nothing.
            command.trigger();
            updater.checkForUpdates();
            QCOMPARE(flag.count(), 0);
        }
    }

    void checkReadsTheFeed_data() {
        QTest::addColumn<Serving>("serving");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<CheckResult>("expected");

        const QByteArray newer = release(QStringLiteral("1.2.0"), downloadPage,
                                         QStringLiteral("Faster listings.\nFewer prompts."));
        const auto newerResult =
            CheckResult::updateAvailable(QVersionNumber(1, 2, 0), QUrl(downloadPage),
                                         QStringLiteral("Faster listings.\nFewer prompts."));
        // Adds a row served with a body; status defaults to 200.
        const auto answer = [](const char* name, const QByteArray& body, const CheckResult& result,
                               int status = 200) {
            QTest::newRow(name) << Serving::answer << status << body << result;
        };

        answer("newer", signedFeed(newer), newerResult);
        answer("newer, without notes", signedFeed(release(QStringLiteral("2.0"), downloadPage)),
               CheckResult::updateAvailable(QVersionNumber(2, 0), QUrl(downloadPage), {}));
        // A feed of exactly maximumFeedSize bytes is accepted, while the row one byte larger is
        // malformed, so the limit is inclusive.
        answer("newer, exactly as large as allowed",
               signedFeed(newer, int(UpdaterController::maximumFeedSize)), newerResult);
        answer("same version", signedFeed(release(currentVersion, downloadPage)),
               CheckResult::upToDate());
        // "1.1" against the current "1.1.0" is expected to count as the same version.
        answer("same version written shorter",
               signedFeed(release(QStringLiteral("1.1"), downloadPage)), CheckResult::upToDate());
        answer("older", signedFeed(release(QStringLiteral("1.0.9"), downloadPage)),
               CheckResult::upToDate());

        // A wrong key, a changed payload, a 63-byte signature and an empty signature all give
        // badSignature, not malformed.
        const auto bad = CheckResult::failed(Failure::badSignature);
        answer("signed by another key", envelope(newer, otherKey.sign(newer)), bad);
        const QByteArray older = release(QStringLiteral("1.0.0"), downloadPage);
        answer("payload changed after signing", envelope(newer, key.sign(older)), bad);
        answer("signature cut short", envelope(newer, key.sign(newer).left(63)), bad);
        answer("no signature bytes", envelope(newer, QByteArray()), bad);

        // Malformed covers a broken envelope, a signed payload that is not a valid release, links
        // outside the allowed forms, non-text notes and an oversize body.
        const auto malformed = CheckResult::failed(Failure::malformed);
        answer("not JSON", "<html>Moved</html>", malformed);
        answer("no signature field",
               QJsonDocument(
                   QJsonObject{{QStringLiteral("payload"), QString::fromLatin1(newer.toBase64())}})
                   .toJson(),
               malformed);
        // Built by hand so the signature string is not valid base64.
        answer("signature not base64",
               QByteArray("{\"payload\":\"") + newer.toBase64() + "\",\"signature\":\"*&^%\"}",
               malformed);
        // The signature verifies, yet the payload is not JSON.
        answer("signed payload not JSON", signedFeed("1.2.0"), malformed);
        answer("signed release without version",
               signedFeed(QJsonDocument(QJsonObject{{QStringLiteral("url"), downloadPage}})
                              .toJson(QJsonDocument::Compact)),
               malformed);
        answer("signed version with a suffix",
               signedFeed(release(QStringLiteral("1.2.0-beta"), downloadPage)), malformed);
        answer("signed version not a number",
               signedFeed(release(QStringLiteral("latest"), downloadPage)), malformed);
        answer("signed file link",
               signedFeed(release(QStringLiteral("1.2.0"), QStringLiteral("file:///etc/passwd"))),
               malformed);
        answer("signed script link",
               signedFeed(release(QStringLiteral("1.2.0"), QStringLiteral("javascript:alert(1)"))),
               malformed);
        answer("signed link hiding its host",
               signedFeed(release(QStringLiteral("1.2.0"),
                                  QStringLiteral("https://vorrel.example@elsewhere.example/"))),
               malformed);
        answer("signed notes not text",
               signedFeed(release(QStringLiteral("1.2.0"), downloadPage, QJsonValue(5))),
               malformed);
        answer("one byte larger than allowed",
               signedFeed(newer, int(UpdaterController::maximumFeedSize) + 1), malformed);

        // 404 and 500 are unreachable even when the body is a good signed feed; a refused
        // connection is unreachable, while no answer is timedOut.
        const auto unreachable = CheckResult::failed(Failure::unreachable);
        answer("not found", "", unreachable, 404);
        answer("server error, with a good feed", signedFeed(newer), unreachable, 500);
        QTest::newRow("closed port") << Serving::closedPort << 0 << QByteArray() << unreachable;
        QTest::newRow("no answer")
            << Serving::noAnswer << 0 << QByteArray() << CheckResult::failed(Failure::timedOut);
    }
    void checkReadsTheFeed() {
        QFETCH(Serving, serving);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(CheckResult, expected);

        // serve runs before stayQuiet because serve turns answering back on.
        server->serve(status, body);
        if (serving == Serving::noAnswer)
            server->stayQuiet();
        // The closed-port row never touches the server, so it expects zero requests.
        const QUrl feed = serving == Serving::closedPort ? closedPort() : server->url();
        UpdaterController updater(feed, key.publicKey(), currentVersion);
        // The server holds the request open: the result does not depend on how long this is.
        if (serving == Serving::noAnswer)
            updater.setTimeLimit(std::chrono::milliseconds(100));
        // start comes after setTimeLimit so the check uses the short limit.
        updater.start();

        CheckResult result;
        check(updater, result);
        // A failed QVERIFY inside check returns only from check, so the test stops here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(result, expected);
        // Every failed result carries a non-empty message.
        QVERIFY(result.kind != CheckResult::Kind::failed || !result.message.isEmpty());
        QCOMPARE(server->requests(), serving == Serving::closedPort ? 0 : 1);
    }

    // The menu command starts a check, is off while it runs, and shows the result in a dialog
    // over the window; what the feed says is shown as text, never as markup.
    void commandShowsTheResult_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("informativeText");
        QTest::addColumn<QString>("link");

        const QString page = QStringLiteral("https://vorrel.example/get?from=1.1&to=1.2");
        // The notes hold markup and an ampersand, which must appear literally; the link's query
        // also holds an ampersand.
        QTest::newRow("newer")
            << signedFeed(release(QStringLiteral("1.2.0"), page,
                                  QStringLiteral("<b>Bold</b> & <img src=x>\nSecond line")))
            << QMessageBox::Information
            << QStringLiteral("Vorrel 1.2.0 is available.\nYou have version 1.1.0. Get the new "
                              "version from %1.\n<b>Bold</b> & <img src=x>\nSecond line")
                   .arg(page)
            << QString() << page;
        QTest::newRow("up to date")
            << signedFeed(release(QStringLiteral("1.1.0"), page)) << QMessageBox::Information
            << QStringLiteral("Vorrel is up to date.")
            << QStringLiteral("You have the newest version, 1.1.0.") << QString();
        // Signed by the other key over a different message, so verification fails.
        QTest::newRow("bad signature")
            << envelope(release(QStringLiteral("1.2.0"), page), otherKey.sign("other"))
            << QMessageBox::Warning
            << QStringLiteral("The update information couldn’t be verified, so Vorrel ignored it.")
            << QString() << QString();
    }
    void commandShowsTheResult() {
        QFETCH(QByteArray, body);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, shownText);
        QFETCH(QString, informativeText);
        QFETCH(QString, link);

        server->serve(200, body);
        UpdaterController updater(server->url(), key.publicKey(), currentVersion);
        QWidget window;
        CheckForUpdatesView command(&updater, &window);
        updater.start();
        QSignalSpy presented(&command, &CheckForUpdatesView::presented);

        QVERIFY(command.isEnabled());
        command.trigger();
        QVERIFY(!command.isEnabled());
        // The command is off while the check runs and back on once the dialog is presented.
        QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 1, 30000);
        QVERIFY(command.isEnabled());

        QMessageBox* box = command.dialog();
        QVERIFY(box);
        QCOMPARE(presented.at(0).at(0).value<QMessageBox*>(), box);
        QCOMPARE(box->parentWidget(), &window);
        QVERIFY(box->isVisible());
        QCOMPARE(box->icon(), icon);
        QCOMPARE(box->informativeText(), informativeText);
        if (link.isEmpty()) {
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->text(), shownText);
        } else {
            // Rich text for the link only: read back, the feed's markup is still plain text.
            QCOMPARE(box->textFormat(), Qt::RichText);
            // Parsing the text back as HTML and comparing plain text shows the feed's markup was
            // escaped: unescaped tags would vanish or change.
            QTextDocument shown;
            shown.setHtml(box->text());
            QCOMPARE(shown.toPlainText(), shownText);
            // The href is the fully encoded URL, HTML-escaped, so the query's ampersand appears as
            // an entity.
            QVERIFY(box->text().contains(QStringLiteral("<a href=\"") +
                                         QUrl(link).toString(QUrl::FullyEncoded).toHtmlEscaped() +
                                         QStringLiteral("\">")));
            QVERIFY(box->textInteractionFlags() & Qt::LinksAccessibleByMouse);
            // qt_msgbox_label is the object name of QMessageBox's internal label;
            // openExternalLinks makes a click open the link.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QVERIFY(label->openExternalLinks());
        }

        // A second result replaces the first dialog.
        const QPointer<QMessageBox> first = box;
        command.trigger();
        QTRY_COMPARE_WITH_TIMEOUT(presented.count(), 2, 30000);
        QVERIFY(command.dialog() != first);
        // The replaced dialog is deleted, which nulls the QPointer.
        QTRY_VERIFY(first.isNull());
        // One request per trigger.
        QCOMPARE(server->requests(), 2);
    }
};

VORREL_TEST(UpdaterControllerTest)
#include "UpdaterControllerTest.moc"
