#include "servers/SFTPUrl.h"
#include "servers/ServerStore.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString cannotOpen = QStringLiteral("Vorrel can’t open this address, because ");

// What parsing an address gives, in one line: the parts, or the sentence.
QString outcome(const QString& text) {
    const std::variant<SFTPUrl, QString> parsed = SFTPUrl::parse(text);
    if (const QString* sentence = std::get_if<QString>(&parsed))
        return *sentence;
    const SFTPUrl& url = std::get<SFTPUrl>(parsed);
    return QStringLiteral("host=%1 port=%2 user=%3 path=%4%5")
        .arg(url.host)
        .arg(url.port)
        .arg(url.username, url.path,
             url.passwordLeftOut ? QStringLiteral(" password left out") : QString());
}

ServerFields fields(const QString& label, const QString& host, int port, const QString& user) {
    ServerFields entered;
    entered.label = label;
    entered.host = host;
    entered.port = port;
    entered.username = user;
    return entered;
}

} // namespace

class SFTPUrlTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void savedServer_data();
    void savedServer();
};

void SFTPUrlTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* text, const QString& expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << expected;
    };
    row("host alone", "sftp://example.org", QStringLiteral("host=example.org port=22 user= path="));
    row("user, port and path", "sftp://alice@example.org:2200/srv/www",
        QStringLiteral("host=example.org port=2200 user=alice path=/srv/www"));
    row("IPv6 literal with port", "sftp://[::1]:2222/",
        QStringLiteral("host=::1 port=2222 user= path=/"));
    row("IPv6 literal with user", "sftp://bob@[2001:db8::7]/home/bob",
        QStringLiteral("host=2001:db8::7 port=22 user=bob path=/home/bob"));
    row("percent-encoded user", "sftp://j%40doe%3Aops@example.org/",
        QStringLiteral("host=example.org port=22 user=j@doe:ops path=/"));
    row("percent-encoded path", "sftp://example.org/srv/my%20files/%C3%A9t%C3%A9%23",
        QStringLiteral("host=example.org port=22 user= path=/srv/my files/été#"));
    row("trailing slash", "sftp://example.org/srv/www/",
        QStringLiteral("host=example.org port=22 user= path=/srv/www"));
    row("host case", "SFTP://Example.ORG", QStringLiteral("host=example.org port=22 user= path="));
    row("empty port", "sftp://example.org:/tmp",
        QStringLiteral("host=example.org port=22 user= path=/tmp"));
    row("surrounding spaces", "  sftp://example.org/tmp\n",
        QStringLiteral("host=example.org port=22 user= path=/tmp"));
    row("password left out", "sftp://alice:s3cret@example.org/",
        QStringLiteral("host=example.org port=22 user=alice path=/ password left out"));
    const QString port = cannotOpen + QStringLiteral("its port is not a number from 1 to 65535.");
    row("port above range", "sftp://example.org:65536/", port);
    row("port far above range", "sftp://example.org:99999999999/", port);
    row("port zero", "sftp://example.org:0/", port);
    row("port not a number", "sftp://example.org:ssh/", port);
    row("IPv6 port above range", "sftp://[::1]:70000/", port);
    const QString noServer = cannotOpen + QStringLiteral("it names no server.");
    row("no host", "sftp:///srv", noServer);
    row("user but no host", "sftp://alice@/srv", noServer);
    const QString otherScheme =
        cannotOpen + QStringLiteral("only sftp:// addresses can be opened.");
    row("ftp", "ftp://example.org/", otherScheme);
    row("ssh", "ssh://alice@example.org", otherScheme);
    row("file", "file:///etc/passwd", otherScheme);
    const QString malformed = cannotOpen + QStringLiteral("it is not an sftp:// address.");
    row("bare host", "example.org", malformed);
    row("scheme alone", "sftp:", malformed);
    row("unclosed IPv6 bracket", "sftp://[::1/", malformed);
    row("space in path", "sftp://example.org/a b", malformed);
    row("empty", "", malformed);
    row("path not UTF-8", "sftp://example.org/%FF",
        cannotOpen + QStringLiteral("its folder is not UTF-8 text."));
}

void SFTPUrlTest::parse() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(outcome(text), expected);
}

void SFTPUrlTest::savedServer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host, port and user")
        << QStringLiteral("sftp://alice@web.example.org/") << QStringLiteral("web alice");
    QTest::newRow("host in other case")
        << QStringLiteral("sftp://alice@WEB.example.org") << QStringLiteral("web alice");
    QTest::newRow("other user of the same host")
        << QStringLiteral("sftp://bob@web.example.org") << QStringLiteral("web bob");
    QTest::newRow("unknown user") << QStringLiteral("sftp://carol@web.example.org")
                                  << QStringLiteral("");
    QTest::newRow("other port") << QStringLiteral("sftp://alice@web.example.org:2222")
                                << QStringLiteral("");
    QTest::newRow("own port") << QStringLiteral("sftp://dave@[::1]:2222/tmp")
                              << QStringLiteral("loopback");
    QTest::newRow("no user, one server there")
        << QStringLiteral("sftp://[::1]:2222") << QStringLiteral("loopback");
    QTest::newRow("no user, two servers there")
        << QStringLiteral("sftp://web.example.org") << QStringLiteral("");
    QTest::newRow("unknown host") << QStringLiteral("sftp://alice@db.example.org")
                                  << QStringLiteral("");
    QTest::newRow("first of two alike")
        << QStringLiteral("sftp://erin@files.example.org") << QStringLiteral("files first");
}

void SFTPUrlTest::savedServer() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    ServerStore store(folder.filePath(QStringLiteral("servers.sqlite")));
    QVERIFY(store.create(fields(QStringLiteral("web alice"), QStringLiteral("web.example.org"), 22,
                                QStringLiteral("alice"))));
    QVERIFY(store.create(fields(QStringLiteral("web bob"), QStringLiteral("web.example.org"), 22,
                                QStringLiteral("bob"))));
    QVERIFY(store.create(
        fields(QStringLiteral("loopback"), QStringLiteral("::1"), 2222, QStringLiteral("dave"))));
    QVERIFY(store.create(fields(QStringLiteral("files first"), QStringLiteral("files.example.org"),
                                22, QStringLiteral("erin"))));
    QVERIFY(store.create(fields(QStringLiteral("files second"), QStringLiteral("files.example.org"),
                                22, QStringLiteral("erin"))));

    const std::optional<SavedServer> found =
        std::get<SFTPUrl>(SFTPUrl::parse(text)).savedServer(store.servers());
    QCOMPARE(found ? found->label : QString(), expected);
}

VORREL_TEST(SFTPUrlTest)
#include "SFTPUrlTest.moc"
