/*
 * Checks that a running SingleInstance receives the address of a second start of the real program
 * over the D-Bus session bus. It also checks that the command line prints the expected version,
 * help and error texts with the right exit codes. A separate class checks that without a session
 * bus every instance claims and runs on its own. The program runs as a child QProcess whose
 * environment decides whether a window system can be reached.
 */
#include "app/SingleInstance.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The real program, started as from a terminal or by the desktop's link handling.
QProcess* startProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    // Returns an owning raw pointer; each caller wraps it in std::unique_ptr.
    auto* program = new QProcess;
    program->setProcessEnvironment(environment);
    program->start(QStringLiteral(VORREL_PROGRAM), arguments);
    return program;
}

// A terminal without a display: no window system is reached.
QProcessEnvironment terminal() {
    // Removing all three variables leaves Qt no display or platform to pick up from the
    // environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartHandsItsAddressOver_data();
    void secondStartHandsItsAddressOver();
    void commandLine_data();
    void commandLine();
};

void SingleInstanceTest::secondStartHandsItsAddressOver_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("handedOver");
    // The address must arrive exactly as typed, with percent escapes and the bracketed IPv6 host
    // left undecoded. With no argument the signal carries an empty string.
    QTest::newRow("address") << QStringList{QStringLiteral(
                                    "sftp://j%40doe@[::1]:2222/srv/my%20files")}
                             << QStringLiteral("sftp://j%40doe@[::1]:2222/srv/my%20files");
    QTest::newRow("no address") << QStringList{} << QString();
}

void SingleInstanceTest::secondStartHandsItsAddressOver() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, handedOver);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a D-Bus session bus");
    SingleInstance first;
    // This process claims first, so the program started below becomes the second instance.
    QVERIFY(first.claim());
    QSignalSpy activated(&first, &SingleInstance::activated);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The second program still needs a platform plugin to start, so it gets offscreen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::unique_ptr<QProcess> second(startProgram(arguments, environment));
    // The running one answers on this thread's event loop while the second waits for it.
    QVERIFY(activated.wait(60000));
    QCOMPARE(activated.size(), 1);
    // Exactly one activation, whose first argument is the handed-over address.
    QCOMPARE(activated.at(0).at(0).toString(), handedOver);
    // After handing over, the second start must exit normally with code 0.
    QVERIFY(second->waitForFinished(60000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
}

void SingleInstanceTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("Vorrel " VORREL_VERSION "\n");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("sftp://[user@]host[:port][/path]");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 1
                                    << QStringLiteral("Unknown option 'frobnicate'.");
    QTest::newRow("two addresses")
        << QStringList{QStringLiteral("sftp://a.example"), QStringLiteral("sftp://b.example")} << 1
        << QStringLiteral("Vorrel opens one address at a time.");
}

// What a terminal shows; without a display, for --help and --version need none.
void SingleInstanceTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QProcessEnvironment environment = terminal();
    // Past the answers above, the application needs a window system; a test has offscreen.
    if (exitCode != 0)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    std::unique_ptr<QProcess> program(startProgram(arguments, environment));
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitCode(), exitCode);
    // Both streams are joined so the check does not depend on which one the program writes to.
    const QString shown =
        QString::fromLocal8Bit(program->readAllStandardOutput() + program->readAllStandardError());
    // An expected text ending in a newline is the whole output and is compared exactly; the others
    // need only appear somewhere in it.
    if (says.endsWith(QLatin1Char('\n')))
        QCOMPARE(shown, says);
    else
        QVERIFY2(shown.contains(says), qPrintable(shown));
}

// Run by ctest as app-without-session-bus, with the bus address pointing nowhere.
class SingleInstanceWithoutBusTest : public QObject {
    Q_OBJECT

private slots:
    void everyStartRunsAlone() {
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        SingleInstance first;
        SingleInstance second;
        // Without a bus, both claims succeed because each instance runs alone, and handing over
        // reports failure.
        QVERIFY(first.claim());
        QVERIFY(second.claim());
        QVERIFY(!SingleInstance::handOver(QStringLiteral("sftp://example.org/")));
    }
};

VORREL_TEST(SingleInstanceTest)
VORREL_TEST_ON_REQUEST(SingleInstanceWithoutBusTest)
#include "SingleInstanceTest.moc"
