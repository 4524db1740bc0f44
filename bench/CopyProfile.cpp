// One copy through the service and nothing else, for a profiler: the test server on loopback, a
// file of the given size (in MiB) uploaded or downloaded, or a folder of that many thousand files
// listed, the given number of times.
//
//   valgrind --tool=callgrind vorrel-bench-copy-profile upload 16 2
//   perf record -g vorrel-bench-copy-profile list 100 3

#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    const bool upload = mode == QLatin1String("upload");
    const qint64 size = arguments.value(2, QStringLiteral("16")).toLongLong() * 1024 * 1024;
    const int rounds = arguments.value(3, QStringLiteral("1")).toInt();

    // The test server logs every request; an sshd of one's own (its port in VORREL_PROFILE_PORT,
    // the test account, a folder the account may write in VORREL_PROFILE_FOLDER) does not.
    TestServer server;
    const int port = qEnvironmentVariableIntValue("VORREL_PROFILE_PORT");
    QString error;
    if (!port && !server.start(&error))
        qFatal("the test server could not start: %s", qPrintable(error));
    const QString remote = (port ? qEnvironmentVariable("VORREL_PROFILE_FOLDER")
                                 : server.freshFolder(QStringLiteral("profile"))) +
                           QStringLiteral("/file");
    QTemporaryDir local;
    const QString localFile = local.filePath(QStringLiteral("file"));
    if (mode == QLatin1String("list")) {
        const QString folder = remote + QStringLiteral("s");
        server.makeFolder(folder);
        for (qint64 i = 0; i < size / 1024; ++i)
            QFile(QStringLiteral("%1/entry-%2.txt").arg(folder).arg(i)).open(QIODevice::WriteOnly);
        SFTPService service;
        await(server.connectService(service));
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const qsizetype count = await(service.listDirectory(folder)).size();
            std::printf("listed %lld entries in %.1f ms\n", qint64(count),
                        double(timer.nsecsElapsed()) / 1e6);
        }
        return 0;
    }
    QByteArray bytes(int(size), 'x');
    server.writeFile(remote, bytes);
    QFile file(localFile);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();

    SFTPService service;
    if (port)
        await(service.connect(server.host(), port, TestServer::userName(),
                              TestServer::passwordCredential()));
    else
        await(server.connectService(service));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (upload)
            await(service.uploadFile(localFile, remote));
        else
            await(service.downloadFile(remote, localFile));
        std::printf("%s %.1f MB/s\n", upload ? "upload" : "download",
                    double(size) / 1e6 / (double(timer.nsecsElapsed()) / 1e9));
    }
    return 0;
}
