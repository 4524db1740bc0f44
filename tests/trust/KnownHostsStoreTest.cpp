/*
 * Drives the shared KnownHostsStore directly, without a network, and checks the JSON it keeps
 * under KnownHostsStore::key in the application's settings. verify returns a HostKeyVerdict:
 * recorded on first use of a host:port, trusted for the same fingerprint, and mismatch for a
 * different one; forget removes an entry. The tests also fix the stored format, a compact JSON
 * object keyed host:port whose records hold sha256, keyType and firstSeen in seconds since 2001.
 * They further cover the decoder's all-or-nothing rejection of bad values, the encode/decode round
 * trip, concurrent recording from two threads, and the fingerprint and type-name helpers. init
 * clears the stored value before each test.
 */
#include "trust/KnownHostsStore.h"
#include "support/TestMain.h"
#include "trust/HostKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <thread>

namespace {

QSettings preferences() {
    return QSettings(QStringLiteral("Lumet"), QStringLiteral("Vorrel"));
}

// Returns the marker "<not data>" when the value is missing or not a byte array, so a value of the
// wrong type fails comparisons instead of reading as empty.
QByteArray storedBytes() {
    const QVariant value = preferences().value(KnownHostsStore::key);
    return value.userType() == QMetaType::QByteArray ? value.toByteArray()
                                                     : QByteArray("<not data>");
}

// Writes raw bytes under the store's key, letting tests plant undecodable values.
void store(const QByteArray& bytes) {
    QSettings settings = preferences();
    settings.setValue(KnownHostsStore::key, bytes);
}

// Two distinct fingerprints in the stored SHA256: form; fingerprintAndTypeName expects first to be
// the fingerprint of an empty ed25519 key.
const QString first = QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
const QString second = QStringLiteral("SHA256:LCa0a2j/xo/5m0U8HTBBNBNCLXBkg7+g+YpeiGJm564");

} // namespace

class KnownHostsStoreTest : public QObject {
    Q_OBJECT

    KnownHostsStore& hosts = KnownHostsStore::shared();

private slots:
    void init() { preferences().remove(KnownHostsStore::key); }

    void firstUseRecordsThenTrusts() {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCOMPARE(
            hosts.verify(QStringLiteral("alpha"), 22, first, QStringLiteral("ssh-ed25519")).kind,
            HostKeyVerdict::Kind::recorded);
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QByteArray stored = storedBytes();
        const QJsonObject table = QJsonDocument::fromJson(stored).object();
        QCOMPARE(table.keys(), QStringList{QStringLiteral("alpha:22")});
        const QJsonObject record = table.value(QStringLiteral("alpha:22")).toObject();
        QCOMPARE(record.value(QStringLiteral("sha256")).toString(), first);
        QCOMPARE(record.value(QStringLiteral("keyType")).toString(), QStringLiteral("ssh-ed25519"));
        // Seconds with fraction since 2001-01-01 UTC.
        const double firstSeen = record.value(QStringLiteral("firstSeen")).toDouble();
        // 978307200 s is the Unix time of 2001-01-01 UTC, so subtracting it converts each bound to
        // the stored epoch; each bound gets 1 ms of slack.
        QVERIFY(firstSeen >= before.toMSecsSinceEpoch() / 1000.0 - 978307200.0 - 0.001);
        QVERIFY(firstSeen <= after.toMSecsSinceEpoch() / 1000.0 - 978307200.0 + 0.001);
        // No newline in the bytes means the object was written in compact form.
        QVERIFY(!stored.contains('\n'));

        QCOMPARE(
            hosts.verify(QStringLiteral("alpha"), 22, first, QStringLiteral("ssh-ed25519")).kind,
            HostKeyVerdict::Kind::trusted);
        // A trusted verdict does not rewrite the stored value.
        QCOMPARE(storedBytes(), stored);
    }

    void hostAndPortAreTakenExactly() {
        hosts.verify(QStringLiteral("alpha"), 22, first, QStringLiteral("ssh-ed25519"));
        // Each variant differs from alpha:22 only in port, letter case or a trailing space, and
        // each must be recorded as a new host.
        for (const auto& [host, port] :
             {std::pair(QStringLiteral("alpha"), 2222), std::pair(QStringLiteral("Alpha"), 22),
              std::pair(QStringLiteral("alpha "), 22)}) {
            QCOMPARE(hosts.verify(host, port, second, QStringLiteral("ssh-rsa")).kind,
                     HostKeyVerdict::Kind::recorded);
        }
        // The expected keys are in ascending code-unit order: 'A' sorts before 'a', and a space
        // before ':'.
        QCOMPARE(KnownHostsStore::decode(storedBytes()).keys(),
                 (QStringList{QStringLiteral("Alpha:22"), QStringLiteral("alpha :22"),
                              QStringLiteral("alpha:22"), QStringLiteral("alpha:2222")}));
    }

    void changedKeyIsAMismatchAndChangesNothing() {
        hosts.verify(QStringLiteral("alpha"), 22, first, QStringLiteral("ssh-ed25519"));
        const QByteArray stored = storedBytes();
        const HostKeyVerdict verdict =
            hosts.verify(QStringLiteral("alpha"), 22, second, QStringLiteral("ssh-ed25519"));
        QCOMPARE(verdict.kind, HostKeyVerdict::Kind::mismatch);
        QCOMPARE(verdict.expected, first);
        QCOMPARE(verdict.actual, second);
        // A mismatch reports both the pinned and the presented fingerprint, but keeps the pinned
        // record.
        QCOMPARE(storedBytes(), stored);
    }

    void forgetLetsTheNextKeyIn() {
        hosts.verify(QStringLiteral("alpha"), 22, first, QStringLiteral("ssh-ed25519"));
        hosts.verify(QStringLiteral("beta"), 22, first, QStringLiteral("ssh-ed25519"));
        // Only alpha's entry goes and beta's remains; alpha's next key is then recorded as on
        // first use.
        hosts.forget(QStringLiteral("alpha"), 22);
        QCOMPARE(KnownHostsStore::decode(storedBytes()).keys(),
                 QStringList{QStringLiteral("beta:22")});
        QCOMPARE(
            hosts.verify(QStringLiteral("alpha"), 22, second, QStringLiteral("ssh-ed25519")).kind,
            HostKeyVerdict::Kind::recorded);
    }

    void forgetOnAnEmptyTableStoresAnEmptyObject() {
        hosts.forget(QStringLiteral("nobody"), 22);
        // Even with nothing to remove, forget writes the table back, here as the empty object.
        QCOMPARE(storedBytes(), QByteArray("{}"));
    }

    void undecodableValuesAreAnEmptyTable_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not json") << QByteArray("{\"alpha:22\":");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("record not an object") << QByteArray(R"({"a:1":"x"})");
        // Record b:1 is complete, yet the whole table decodes empty because a:1 lacks firstSeen:
        // one bad record discards every record.
        QTest::newRow("missing field") << QByteArray(
            R"({"a:1":{"sha256":"SHA256:x","keyType":"ssh-rsa"},"b:1":{"sha256":"SHA256:y","keyType":"ssh-rsa","firstSeen":1}})");
        QTest::newRow("wrong type")
            << QByteArray(R"({"a:1":{"sha256":"SHA256:x","keyType":"ssh-rsa","firstSeen":"now"}})");
        // No date holds it (it used to overflow the conversion to milliseconds).
        QTest::newRow("date beyond the year 9999")
            << QByteArray(R"({"a:1":{"sha256":"SHA256:x","keyType":"ssh-rsa","firstSeen":7e32}})");
    }
    void undecodableValuesAreAnEmptyTable() {
        QFETCH(QByteArray, stored);
        QVERIFY(KnownHostsStore::decode(stored).isEmpty());
        store(stored);
        // Treated as empty: the first key is recorded and replaces the whole value.
        QCOMPARE(hosts.verify(QStringLiteral("a"), 1, second, QStringLiteral("ssh-rsa")).kind,
                 HostKeyVerdict::Kind::recorded);
        // The bad value is replaced wholesale, leaving only the new a:1 entry.
        QCOMPARE(KnownHostsStore::decode(storedBytes()).keys(), QStringList{QStringLiteral("a:1")});
    }

    void readerAcceptsEscapesAndFractions() {
        const auto table = KnownHostsStore::decode(
            R"({"h\u00e9:22":{"sha256":"SHA256:a\/b","keyType":"ssh-ed25519","firstSeen":1.5}})");
        QCOMPARE(table.size(), 1);
        const KnownHostsStore::Record record = table.value(QStringLiteral("hé:22"));
        QCOMPARE(record.sha256, QStringLiteral("SHA256:a/b"));
        QCOMPARE(record.firstSeen, QDateTime::fromMSecsSinceEpoch(978307201500, Qt::UTC));
        // Encoding the table and decoding the result must give back an equal table.
        QCOMPARE(KnownHostsStore::decode(*KnownHostsStore::encode(table)), table);
    }

    // Two threads each record 100 distinct hosts (a0 to a99, b0 to b99) through the shared store.
    // Every recording rewrites the one stored object, so a lost update would leave fewer than 200
    // entries.
    void concurrentRecordingLosesNothing() {
        const auto record = [this](const QString& prefix) {
            for (int i = 0; i < 100; ++i)
                hosts.verify(prefix + QString::number(i), 22, first, QStringLiteral("ssh-ed25519"));
        };
        std::thread a(record, QStringLiteral("a"));
        std::thread b(record, QStringLiteral("b"));
        a.join();
        b.join();
        QCOMPARE(KnownHostsStore::decode(storedBytes()).size(), 200);
    }

    void fingerprintAndTypeName() {
        // The empty key hashes to the SHA-256 of no bytes, without padding.
        QCOMPARE(hostKeyFingerprint(HostKey{QStringLiteral("ssh-ed25519"), {}}), first);
        // 50 characters: the 7 of "SHA256:" plus 43 base64 characters for the 32-byte digest, once
        // its single '=' of padding is dropped.
        QCOMPARE(hostKeyFingerprint(HostKey{QStringLiteral("ssh-ed25519"), "x"}).size(), 50);
        QCOMPARE(hostKeyTypeName(HostKey{QStringLiteral("ecdsa-sha2-nistp256"), "blob"}),
                 QStringLiteral("ecdsa-sha2-nistp256"));
        // An empty key type is reported as "unknown".
        QCOMPARE(hostKeyTypeName(HostKey{QString(), {}}), QStringLiteral("unknown"));
    }
};

VORREL_TEST(KnownHostsStoreTest)
#include "KnownHostsStoreTest.moc"
