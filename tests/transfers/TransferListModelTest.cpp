/*
 * Checks that TransferListModel keeps one row per transfer of its TransferManager, in the
 * manager's order, and reports every change through the usual item-model signals. A single test
 * takes a queue through its whole life while QAbstractItemModelTester watches the model: rows
 * queued before the model exists, rows added by enqueueing, state and byte roles updated through
 * dataChanged, rows removed by clearFinished, and every row gone with the manager. After each
 * step, comparing rows with manager->transfers() checks identity and order together.
 */
#include "transfers/TransferListModel.h"
#include "TransferTesting.h"
#include "service/RemotePath.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TransferTesting;

class TransferListModelTest : public QObject {
    Q_OBJECT

    TestServer server;
    SFTPService service;
    // The folder the downloads land in; QTemporaryDir removes it with the test object.
    QTemporaryDir local;

    static RemoteFile remoteFile(const QString& path) {
        RemoteFile file;
        file.path = path;
        file.name = RemotePath::lastComponent(path);
        return file;
    }

    // Reads each row's TransferRole back as the Transfer it stands for, so the result compares
    // directly with manager->transfers().
    static QVector<Transfer*> rows(const TransferListModel& model) {
        QVector<Transfer*> transfers;
        for (int row = 0; row < model.rowCount(); ++row)
            transfers << model.index(row).data(TransferListModel::TransferRole).value<Transfer*>();
        return transfers;
    }

    // Whether some dataChanged of `spy` covered `row` with `role`.
    static bool changed(const QSignalSpy& spy, int row, int role) {
        for (const QList<QVariant>& arguments : spy) {
            // dataChanged carries topLeft, bottomRight and the changed roles; only signals that
            // name `role` explicitly count here.
            const auto roles = arguments.at(2).value<QVector<int>>();
            if (arguments.at(0).toModelIndex().row() <= row &&
                arguments.at(1).toModelIndex().row() >= row && roles.contains(role))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() {
        VORREL_START_SERVER(server);
        await(server.connectService(service));
    }

    void rowsFollowTheQueue() {
        const QString folder = server.freshFolder(QStringLiteral("model"));
        // Eight MiB keeps the first download running while the rest are inspected; below it is
        // read as active.
        const qint64 big = 8 * 1024 * 1024;
        server.writeFile(folder + QStringLiteral("/big"), pattern(big));
        for (const char* name : {"b", "c", "d"})
            server.writeFile(folder + QLatin1Char('/') + QLatin1String(name), name);
        const QString target = local.filePath(QStringLiteral("model"));
        auto manager = std::make_unique<TransferManager>(service);

        // A model made later starts with what is queued.
        await(manager->enqueueDownload(remoteFile(folder + QStringLiteral("/big")), target));
        // Made after the first enqueue, so its first row comes from the manager's list rather than
        // from a rowsInserted.
        TransferListModel model(manager.get());
        // Fails the test on any inconsistency in the model's signals or answers, from here to the
        // end.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(rows(model), manager->transfers());

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
        for (const char* name : {"b", "c", "d"}) {
            await(manager->enqueueDownload(
                remoteFile(folder + QLatin1Char('/') + QLatin1String(name)), target));
        }
        // There is one rowsInserted per enqueued file; argument 1 is the first new row, which is 3
        // for the last of them, after big at 0, b at 1 and c at 2.
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(inserted.at(2).at(1).toInt(), 3);
        QCOMPARE(rows(model), manager->transfers());
        const QModelIndex first = model.index(0);
        // The display role gives the file's name.
        QCOMPARE(first.data().toString(), QStringLiteral("big"));
        QCOMPARE(first.data(TransferListModel::IdRole).toUuid(), manager->transfers()[0]->id());
        QCOMPARE(first.data(TransferListModel::DirectionRole).value<Transfer::Direction>(),
                 Transfer::Direction::download);
        QCOMPARE(first.data(TransferListModel::StateRole).value<Transfer::State>(),
                 Transfer::State::active);
        // The running transfer has no fraction yet, so the role returns an invalid value rather
        // than a number.
        QVERIFY(!first.data(TransferListModel::FractionRole).isValid());
        QCOMPARE(model.index(3).data(TransferListModel::StateRole).value<Transfer::State>(),
                 Transfer::State::queued);

        // Two separate rows go; the running and the queued one stay in order.
        Transfer* b = manager->transfers()[1];
        Transfer* d = manager->transfers()[3];
        // b and d are rows 1 and 3: cancelling updates their state role in place, and clearing
        // then takes them out in two rowsRemoved, since c lies between them.
        manager->cancel(b);
        manager->cancel(d);
        QVERIFY(changed(dataChanged, 1, TransferListModel::StateRole));
        QVERIFY(changed(dataChanged, 3, TransferListModel::StateRole));
        QCOMPARE(model.index(1).data(TransferListModel::StateRole).value<Transfer::State>(),
                 Transfer::State::cancelled);
        manager->clearFinished();
        QCOMPARE(removed.count(), 2);
        QCOMPARE(rows(model), manager->transfers());
        QCOMPARE(model.rowCount(), 2);

        QVERIFY(drained(*manager));
        // The byte roles of row 0 changed as big ran to its end.
        QVERIFY(changed(dataChanged, 0, TransferListModel::BytesCompletedRole));
        QVERIFY(changed(dataChanged, 0, TransferListModel::BytesTotalRole));
        QCOMPARE(first.data(TransferListModel::BytesCompletedRole).toLongLong(), big);
        QCOMPARE(first.data(TransferListModel::BytesTotalRole).toLongLong(), big);
        QCOMPARE(first.data(TransferListModel::FractionRole).toDouble(), 1.0);
        QVERIFY(!first.data(TransferListModel::FailureMessageRole).isValid());

        // The new transfer lands at row 2, after big and c.
        await(manager->enqueueDownload(remoteFile(folder + QStringLiteral("/missing")), target));
        QVERIFY(drained(*manager));
        const QModelIndex failed = model.index(2);
        QCOMPARE(failed.data(TransferListModel::StateRole).value<Transfer::State>(),
                 Transfer::State::failed);
        // The failure message comes through its own role, and a failed transfer shows no fraction.
        QCOMPARE(failed.data(TransferListModel::FailureMessageRole).toString(),
                 QStringLiteral("That file or folder no longer exists on the server."));
        QVERIFY(!failed.data(TransferListModel::FractionRole).isValid());

        manager->clearFinished();
        QCOMPARE(model.rowCount(), 0);
        await(manager->enqueueDownload(remoteFile(folder + QStringLiteral("/c")), target));
        QCOMPARE(model.rowCount(), 1);
        // The transfers go with their manager, and so do the rows.
        manager.reset();
        QCOMPARE(model.rowCount(), 0);
    }
};

VORREL_TEST(TransferListModelTest)
#include "TransferListModelTest.moc"
