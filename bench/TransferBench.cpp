// End-to-end figures of Vorrel's remote file service beside OpenSSH's sftp client, measured in
// the same run against the test server on loopback, directly and through a 20 ms relay.

#include "LatencyRelay.h"
#include "PrivateHome.h"
#include "browser/SFTPBrowser.h"
#include "service/SFTPService.h"
#include "support/Await.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

struct Options {
    int repeats = 3;
    qint64 largeFile = 256 * MiB;
    qint64 slowFile = 16 * MiB;
    int folderEntries = 100000;
    // Only Vorrel's own cases: for a profiler.
    bool vorrelOnly = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Seconds of each run after one warm-up.
std::vector<double> measure(int repeats, const std::function<void()>& run) {
    // An untimed warm-up call comes first, so with repeats 3 the run is called four times and
    // three durations come back. Costs paid only on a first call stay out of the figures.
    run();
    std::vector<double> seconds;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    return seconds;
}

// One 1 MiB block is refilled for each step. The generator gets the same seed on every call, so
// two files of equal size hold identical bytes, and a shorter file matches the start of a longer
// one.
void writeRandomFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(int(MiB), Qt::Uninitialized);
    QRandomGenerator generator(42);
    // The last write is cut to what is left: a size of 2.5 MiB writes 1, then 1, then 0.5 MiB. A
    // size of 0 writes nothing and leaves an empty, truncated file.
    for (qint64 done = 0; done < size; done += block.size()) {
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
}

// run starts the test server and prepares files on both sides. It then times SFTPService and
// SFTPBrowser against the sftp program and prints one table row per case. setUp must come before
// run so that the table's non-ASCII signs are written as UTF-8.
class Bench {
public:
    explicit Bench(Options options)
        : m_options(options) {}

    int run();

private:
    // OpenSSH's sftp with a batch of commands; seconds of wall time.
    double sftp(int port, const QStringList& extra, const QString& batch);
    std::vector<double> sftpRuns(int port, const QStringList& extra, const QString& batch,
                                 int times = 1);
    void row(const QString& name, const QString& vorrel, const QString& reference,
             const QString& ratio, const QString& target);
    static QString rate(qint64 bytes, double seconds);
    static QString millis(double seconds);

    Options m_options;
    TestServer m_server;
    // Holds the batch file, the client key, the local upload sources and the download copy. All of
    // them are removed with the Bench.
    QTemporaryDir m_local;
    // Path of the private key that run writes; it must be set before the first sftp call.
    QString m_key;
    double m_sessionSeconds = 0;
    QTextStream m_out{stdout};

public:
    void setUp() { m_out.setCodec("UTF-8"); }
};

double Bench::sftp(int port, const QStringList& extra, const QString& batch) {
    // A single batch file is rewritten for every call, so calls must not overlap.
    const QString batchFile = m_local.filePath(QStringLiteral("batch"));
    QFile file(batchFile);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(batch.toUtf8());
    file.close();
    QProcess process;
    // Standard output is dropped, but standard error is kept for the failure message.
    process.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("-F"),
                          QStringLiteral("/dev/null"),
                          QStringLiteral("-i"),
                          m_key,
                          QStringLiteral("-o"),
                          QStringLiteral("BatchMode=yes"),
                          QStringLiteral("-o"),
                          QStringLiteral("IdentitiesOnly=yes"),
                          QStringLiteral("-o"),
                          QStringLiteral("StrictHostKeyChecking=no"),
                          QStringLiteral("-o"),
                          QStringLiteral("UserKnownHostsFile=/dev/null"),
                          QStringLiteral("-o"),
                          QStringLiteral("LogLevel=ERROR"),
                          QStringLiteral("-P"),
                          QString::number(port),
                          QStringLiteral("-b"),
                          batchFile};
    // Extra options go after the fixed ones but before the destination, because sftp reads options
    // only ahead of it.
    arguments += extra;
    arguments << TestServer::userName() + QStringLiteral("@127.0.0.1");
    // The time covers process start, key exchange and login as well as the batch; sftpRuns takes
    // the session part off afterwards.
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sftp"), arguments);
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Batch mode makes sftp stop at the first failing command, so a non-zero exit stops the whole
    // benchmark instead of printing figures for work that was not done.
    if (process.exitCode() != 0)
        qFatal("sftp failed: %s", process.readAllStandardError().constData());
    return seconds;
}

// Runs of the batch with the cost of opening and closing the session taken off. A batch that takes
// less than that cost is run `times` over in one session, so that what is taken off stays small
// beside it; the figure is for one.
std::vector<double> Bench::sftpRuns(int port, const QStringList& extra, const QString& batch,
                                    int times) {
    // With vorrelOnly no sftp process is started, and every reference figure is computed from one
    // second.
    if (m_options.vorrelOnly)
        return {1.0};
    // The batch text is repeated whole, so times 10 makes one session run the same command ten
    // times.
    std::vector<double> runs =
        measure(m_options.repeats, [&] { sftp(port, extra, batch.repeated(times)); });
    std::vector<double> sessions;
    // The session cost is the median of batches holding a single pwd, measured the same number of
    // times as the runs.
    for (int i = 0; i < m_options.repeats; ++i)
        sessions.push_back(sftp(port, extra, QStringLiteral("pwd\n")));
    const double session = median(sessions);
    // Example: a session of 0.30 s and a ten-fold batch of 1.30 s give (1.30 - 0.30) / 10 = 0.10 s
    // per run. The one-microsecond floor keeps the figure positive when the session cost exceeds
    // the run, so rate never divides by zero or by a negative number.
    for (double& seconds : runs)
        seconds = std::max(seconds - session, 1e-6) / times;
    return runs;
}

QString Bench::rate(qint64 bytes, double seconds) {
    // Decimal megabytes per second: 268435456 bytes (256 MiB) in 2 s gives 134.2 MB/s.
    return QString::number(double(bytes) / 1e6 / seconds, 'f', 1) + QStringLiteral(" MB/s");
}

QString Bench::millis(double seconds) {
    // For example, 0.0123 s prints as 12.3 ms.
    return QString::number(seconds * 1000, 'f', 1) + QStringLiteral(" ms");
}

void Bench::row(const QString& name, const QString& vorrel, const QString& reference,
                const QString& ratio, const QString& target) {
    // Column widths are fixed. leftJustified pads but never cuts, so a longer cell pushes the rest
    // of its row to the right.
    m_out << name.leftJustified(38) << vorrel.leftJustified(13) << reference.leftJustified(40)
          << ratio.leftJustified(9) << target << Qt::endl;
}

int Bench::run() {
    QString error;
    TestServer::Options quiet;
    quiet.logRequests = false;
    // Without the server there is nothing to measure: the exit status is 1 and no data is
    // prepared.
    if (!m_server.start(&error, quiet)) {
        m_out << "The test SFTP server could not start: " << error << Qt::endl;
        return 1;
    }
    m_key = m_local.filePath(QStringLiteral("id_ed25519"));
    {
        QFile key(m_key);
        key.open(QIODevice::WriteOnly);
        key.write(TestServer::clientKeyText(TestServer::ClientKey::ed25519).toUtf8());
        // Owner-only permissions, since OpenSSH refuses a private key that others can read.
        key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    m_out << QStringLiteral("Preparing data on the server…") << Qt::endl;
    // The remote paths are written with QFile here, so the served folder lies on this machine's
    // file system and its data is made without going through SFTP.
    const QString remote = m_server.freshFolder(QStringLiteral("bench"));
    const QString large = remote + QStringLiteral("/large.bin");
    const QString slow = remote + QStringLiteral("/slow.bin");
    const QString editor = remote + QStringLiteral("/editor.txt");
    const QString many = remote + QStringLiteral("/many");
    writeRandomFile(large, m_options.largeFile);
    writeRandomFile(slow, m_options.slowFile);
    writeRandomFile(editor, 5 * MiB);
    m_server.makeFolder(many);
    // Files are left empty, and every seventh name is upper-case: i = 0 gives File-0.LOG and i = 1
    // gives File-1.txt.
    for (int i = 0; i < m_options.folderEntries; ++i) {
        QFile file(many + QStringLiteral("/File-%1.%2")
                              .arg(i)
                              .arg(i % 7 ? QStringLiteral("txt") : QStringLiteral("LOG")));
        file.open(QIODevice::WriteOnly);
    }
    // These are the upload sources. Because of the fixed seed, they hold the same bytes as the
    // server's large.bin and slow.bin.
    writeRandomFile(m_local.filePath(QStringLiteral("large.bin")), m_options.largeFile);
    writeRandomFile(m_local.filePath(QStringLiteral("slow.bin")), m_options.slowFile);

    LatencyRelay relay(m_server.port(), std::chrono::milliseconds(10));
    // Vorrel logs in with a password, while sftp uses the key written above. Both services stay
    // connected for every case below, so their login is outside the timings.
    const SFTPCredential credential = TestServer::passwordCredential();
    SFTPService direct;
    SFTPService delayed;
    await(direct.connect(QStringLiteral("127.0.0.1"), m_server.port(), TestServer::userName(),
                         credential));
    await(delayed.connect(QStringLiteral("127.0.0.1"), relay.port(), TestServer::userName(),
                          credential));

    struct Link {
        QString name;
        SFTPService* service;
        int port;
        QString remoteFile;
        QString localFile;
        qint64 size;
    };
    // The direct link uses the large file and the relayed link the smaller slow file. Each has its
    // own local source and its own port for the sftp runs.
    const Link links[] = {
        {QStringLiteral("loopback"), &direct, m_server.port(), large,
         m_local.filePath(QStringLiteral("large.bin")), m_options.largeFile},
        {QStringLiteral("20 ms"), &delayed, relay.port(), slow,
         m_local.filePath(QStringLiteral("slow.bin")), m_options.slowFile},
    };
    // sftp is held to one 32768-byte request in flight, beside a second run that uses its
    // defaults.
    const QStringList oneRequest{QStringLiteral("-B"), QStringLiteral("32768"),
                                 QStringLiteral("-R"), QStringLiteral("1")};
    // Every download, by either client, overwrites this one file.
    const QString localCopy = m_local.filePath(QStringLiteral("copy.bin"));

    m_out << Qt::endl << "Medians of " << m_options.repeats << " runs after a warm-up." << Qt::endl;
    row(QStringLiteral("case"), QStringLiteral("Vorrel"), QStringLiteral("reference"),
        QStringLiteral("ratio"), QStringLiteral("target"));
    for (const Link& link : links) {
        const QString size = QString::number(link.size / MiB) + QStringLiteral(" MiB");
        // Vorrel's transfers go through the already connected service. Every upload overwrites
        // uploaded.bin.
        const double down = median(measure(m_options.repeats, [&] {
            await(link.service->downloadFile(link.remoteFile, localCopy));
        }));
        const double up = median(measure(m_options.repeats, [&] {
            await(
                link.service->uploadFile(link.localFile, remote + QStringLiteral("/uploaded.bin")));
        }));
        const QString get = QStringLiteral("get %1 %2\n").arg(link.remoteFile, localCopy);
        const QString put =
            QStringLiteral("put %1 %2\n").arg(link.localFile, remote + QStringLiteral("/put.bin"));
        const double getOne = median(sftpRuns(link.port, oneRequest, get));
        const double getDefault = median(sftpRuns(link.port, {}, get));
        const double putOne = median(sftpRuns(link.port, oneRequest, put));
        const double putDefault = median(sftpRuns(link.port, {}, put));
        // Reference time over Vorrel time, so a value above 1 means Vorrel was faster: sftp at 2.0
        // s and Vorrel at 1.6 s give 1.25×.
        const auto ratio = [](double reference, double vorrel) -> QString {
            return QString::number(reference / vorrel, 'f', 2) + QStringLiteral("×");
        };
        row(QStringLiteral("download %1 (%2)").arg(size, link.name), rate(link.size, down),
            QStringLiteral("sftp -R 1 -B 32768: ") + rate(link.size, getOne), ratio(getOne, down),
            QStringLiteral("≥ 1.0×"));
        row(QString(), QString(), QStringLiteral("sftp defaults: ") + rate(link.size, getDefault),
            ratio(getDefault, down), QString());
        row(QStringLiteral("upload %1 (%2)").arg(size, link.name), rate(link.size, up),
            QStringLiteral("sftp -R 1 -B 32768: ") + rate(link.size, putOne), ratio(putOne, up),
            QStringLiteral("≥ 1.0×"));
        row(QString(), QString(), QStringLiteral("sftp defaults: ") + rate(link.size, putDefault),
            ratio(putDefault, up), QString());

        // readFile is given the 5 MiB text file. Its reference is sftp's get of the same file to
        // localCopy.
        const double read = median(
            measure(m_options.repeats, [&] { await(link.service->readFile(editor, 5 * MiB)); }));
        // A 5 MiB get can take less time than a session's setup. Ten of them therefore share one
        // session, and the figure is divided back to one.
        const double readReference = median(
            sftpRuns(link.port, {}, QStringLiteral("get %1 %2\n").arg(editor, localCopy), 10));
        row(QStringLiteral("readFile 5 MiB (%1)").arg(link.name), rate(5 * MiB, read),
            QStringLiteral("sftp defaults: ") + rate(5 * MiB, readReference),
            ratio(readReference, read), QStringLiteral("≥ 1.0×"));
    }

    const double listing =
        median(measure(m_options.repeats, [&] { await(direct.listDirectory(many)); }));
    const double listingReference =
        median(sftpRuns(m_server.port(), {}, QStringLiteral("ls -1 %1\n").arg(many)));
    // This ratio is turned round to Vorrel time over reference time, so lower is better: 80 ms
    // against 120 ms gives 0.67×, within the 0.8× target.
    row(QStringLiteral("listDirectory %1 entries").arg(m_options.folderEntries), millis(listing),
        QStringLiteral("sftp ls -1: ") + millis(listingReference),
        QString::number(listing / listingReference, 'f', 2) + QStringLiteral("×"),
        QStringLiteral("≤ 0.8× time"));

    // What the browser model holds for a folder of that size.
    SFTPBrowser browser;
    browser.setHost(QStringLiteral("127.0.0.1"));
    browser.setPort(QString::number(m_server.port()));
    browser.setUsername(TestServer::userName());
    browser.setPassword(TestServer::password());
    await(browser.connect(remote));
    // The browser connects to the parent folder first, so its connection stays outside the
    // measurement. glibc's malloc_trim gives free memory back before the baseline is read.
    malloc_trim(0);
    // uordblks is glibc's count of bytes in allocated blocks. The difference is everything
    // navigate left allocated, not only the entry list.
    const size_t before = mallinfo2().uordblks;
    await(browser.navigate(many));
    const size_t after = mallinfo2().uordblks;
    // Bytes per entry: 30000000 more bytes over 100000 entries prints 300 B/entry.
    row(QStringLiteral("browser model, %1 entries").arg(browser.entries().size()),
        QString::number(double(after - before) / browser.entries().size(), 'f', 0) +
            QStringLiteral(" B/entry"),
        QStringLiteral("(entries and visible entries)"), QString(), QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    usePrivateHome(home);
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    Options options;
    const QStringList arguments = QCoreApplication::arguments();
    // Flags apply in order and unknown ones are ignored. So "--repeats 5 --quick" ends with one
    // repeat, while "--quick --repeats 5" keeps five.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--quick")) {
            options.repeats = 1;
            options.largeFile = 32 * MiB;
            options.slowFile = 2 * MiB;
            options.folderEntries = 10000;
        } else if (arguments[i] == QLatin1String("--vorrel-only")) {
            options.vorrelOnly = true;
        } else if (arguments[i] == QLatin1String("--repeats") && i + 1 < arguments.size()) {
            // A count that does not parse reads as 0 and is raised to 1, so every timing list has
            // at least one value.
            options.repeats = std::max(1, arguments[++i].toInt());
        }
    }
    Bench bench(options);
    bench.setUp();
    return bench.run();
}
