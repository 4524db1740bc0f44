/*
 * Unit tests, with no server, for Transfer's fraction, its change signals and failure message, and
 * for LocalPath::childInside. Each data row sets up one standalone Transfer, or one folder and
 * name, and compares a single result.
 */
#include "transfers/Transfer.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "transfers/LocalPath.h"

#include <QSignalSpy>
#include <QTest>

// Lets std::optional<double> be used as a QTest data column.
Q_DECLARE_METATYPE(std::optional<double>)

class TransferTest : public QObject {
    Q_OBJECT

private slots:
    // The rows cover each case: a completed empty file counts as whole (1.0). An unknown or
    // negative total gives no fraction. Bytes beyond the reported total clamp to 1.0. A retried
    // transfer that keeps its old total reads 0.0, not none.
    void fraction_data() {
        QTest::addColumn<Transfer::State>("state");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<std::optional<double>>("fraction");
        const std::optional<double> none;
        QTest::newRow("completed empty file")
            << Transfer::State::completed << qint64(0) << qint64(0) << std::optional(1.0);
        QTest::newRow("active, size unknown")
            << Transfer::State::active << qint64(0) << qint64(0) << none;
        QTest::newRow("failed, size unknown")
            << Transfer::State::failed << qint64(0) << qint64(0) << none;
        QTest::newRow("negative total")
            << Transfer::State::active << qint64(5) << qint64(-1) << none;
        QTest::newRow("half") << Transfer::State::active << qint64(50) << qint64(100)
                              << std::optional(0.5);
        QTest::newRow("more than reported")
            << Transfer::State::active << qint64(150) << qint64(100) << std::optional(1.0);
        QTest::newRow("retried, total kept")
            << Transfer::State::queued << qint64(0) << qint64(100) << std::optional(0.0);
    }
    void fraction() {
        QFETCH(Transfer::State, state);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(std::optional<double>, fraction);
        Transfer transfer(QStringLiteral("a"), Transfer::Direction::download, QStringLiteral("/a"),
                          QStringLiteral("/tmp/a"));
        // Every row passes a message, but only a failed state keeps one.
        transfer.setState(state, QStringLiteral("Broken."));
        // Bytes done are set before the total here, the reverse of accessibleText's order.
        transfer.setBytesCompleted(done);
        transfer.setBytesTotal(total);
        QCOMPARE(transfer.fraction(), fraction);
    }

    // A new transfer is already queued with zero bytes, so setting those same values emits
    // nothing.
    void settersNotifyOnlyChanges() {
        Transfer transfer(QStringLiteral("a"), Transfer::Direction::upload, QStringLiteral("/a"),
                          QStringLiteral("/tmp/a"));
        QVERIFY(!transfer.id().isNull());
        QSignalSpy state(&transfer, &Transfer::stateChanged);
        QSignalSpy done(&transfer, &Transfer::bytesCompletedChanged);
        QSignalSpy total(&transfer, &Transfer::bytesTotalChanged);
        transfer.setState(Transfer::State::queued);
        transfer.setBytesCompleted(0);
        transfer.setBytesTotal(0);
        QCOMPARE(state.count() + done.count() + total.count(), 0);

        transfer.setState(Transfer::State::failed, QStringLiteral("One."));
        // Failed again with a different message still emits, so a new message counts as a change.
        transfer.setState(Transfer::State::failed, QStringLiteral("Two."));
        QCOMPARE(state.count(), 2);
        QCOMPARE(transfer.failureMessage(), std::optional(QStringLiteral("Two.")));
        QVERIFY(transfer.isFinished());
        // A message belongs to a failure only.
        transfer.setState(Transfer::State::queued, QStringLiteral("Stray."));
        QCOMPARE(transfer.failureMessage(), std::nullopt);
        QVERIFY(!transfer.isFinished());
    }

    // childInside resolves name against the folder after cleaning both, and gives none when the
    // result lands outside the folder. "..hidden" is an ordinary name, not a parent reference.
    // "/home/u/dl2" begins with "/home/u/dl" as a string yet lies outside it, so containment is
    // decided by whole path components. "." resolves to the folder itself.
    void childInside_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("child");
        const std::optional<QString> outside;
        QTest::newRow("plain") << QStringLiteral("/home/u/dl") << QStringLiteral("a.txt")
                               << std::optional(QStringLiteral("/home/u/dl/a.txt"));
        QTest::newRow("hidden") << QStringLiteral("/home/u/dl") << QStringLiteral("..hidden")
                                << std::optional(QStringLiteral("/home/u/dl/..hidden"));
        QTest::newRow("parent") << QStringLiteral("/home/u/dl") << QStringLiteral("..") << outside;
        QTest::newRow("into the parent")
            << QStringLiteral("/home/u/dl") << QStringLiteral("../x") << outside;
        QTest::newRow("sibling with the same start")
            << QStringLiteral("/home/u/dl") << QStringLiteral("../dl2/x") << outside;
        QTest::newRow("down and out")
            << QStringLiteral("/home/u/dl") << QStringLiteral("a/../../x") << outside;
        QTest::newRow("down and back") << QStringLiteral("/home/u/dl") << QStringLiteral("a/../b")
                                       << std::optional(QStringLiteral("/home/u/dl/b"));
        QTest::newRow("dot is the folder itself")
            << QStringLiteral("/home/u/dl") << QStringLiteral(".")
            << std::optional(QStringLiteral("/home/u/dl"));
        QTest::newRow("unclean folder") << QStringLiteral("/home/u/./dl/") << QStringLiteral("a")
                                        << std::optional(QStringLiteral("/home/u/dl/a"));
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("a")
                              << std::optional(QStringLiteral("/a"));
        QTest::newRow("above the root") << QStringLiteral("/") << QStringLiteral("..") << outside;
        QTest::newRow("beside the root")
            << QStringLiteral("/") << QStringLiteral("../x") << outside;
    }
    void childInside() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, child);
        QCOMPARE(LocalPath::childInside(folder, name), child);
    }
};

VORREL_TEST(TransferTest)
#include "TransferTest.moc"
