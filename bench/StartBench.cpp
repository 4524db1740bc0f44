// Two waits a user sees before any work: from starting the program to its first painted window,
// beside the smallest Qt Widgets window; and from pressing "Connect" to the first listing painted,
// beside OpenSSH's sftp connecting and listing the same folder. Both measured in the same run.

#include "PrivateHome.h"
#include "app/ContentView.h"
#include "app/FileListing.h"
#include "app/VorrelApp.h"
#include "browser/SFTPBrowser.h"
#include "support/Await.h"
#include "support/TestServer.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>

namespace {

constexpr int rounds = 7;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds from starting `program` until it says its first frame is painted.
double untilPainted(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(30000))
            qFatal("%s did not paint: %s", qPrintable(program), qPrintable(process.errorString()));
    }
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    if (process.readLine() != "painted\n")
        qFatal("%s said something else", qPrintable(program));
    process.waitForFinished();
    return milliseconds;
}

// Milliseconds of OpenSSH's sftp signing in with the password and listing `folder`.
double sftpList(int port, const QString& folder, const QString& askPass) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSH_ASKPASS"), askPass);
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments{
        QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
        // -b turns batch mode on, which would refuse to ask for the
        // password; the first value given wins.
        QStringLiteral("-o"), QStringLiteral("BatchMode=no"), QStringLiteral("-o"),
        QStringLiteral("PreferredAuthentications=password"), QStringLiteral("-o"),
        QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("-o"),
        QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"),
        QStringLiteral("LogLevel=ERROR"), QStringLiteral("-P"), QString::number(port),
        QStringLiteral("-b"), QStringLiteral("-"),
        TestServer::userName() + QStringLiteral("@127.0.0.1")};
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("sftp"), arguments);
    process.write(QStringLiteral("ls -1 %1\n").arg(folder).toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        qFatal("sftp failed");
    return double(clock.nsecsElapsed()) / 1e6;
}

// Notes when a listing's rows are first painted, wherever in the window the listing is.
class ListingPaintWatch : public QObject {
public:
    ListingPaintWatch() { qApp->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted)
            return false;
        auto* view = object->parent() ? qobject_cast<QListView*>(object->parent()) : nullptr;
        painted = view && view->viewport() == object && view->model() &&
                  view->model()->rowCount() > 0 && qobject_cast<FileListing*>(view->parent());
        return false;
    }
};

// Milliseconds from a click on the launcher's Connect button, the fields typed in, until the
// listing of the first folder is painted.
double connectToFirstListing(VorrelApp& vorrel, const TestServer& server) {
    const auto field = [&](const char* name) {
        return vorrel.contentView().findChild<QLineEdit*>(QLatin1String(name));
    };
    field("host")->setText(server.host());
    field("port")->setText(QString::number(server.port()));
    field("username")->setText(TestServer::userName());
    field("password")->setText(TestServer::password());
    auto* button = vorrel.contentView().findChild<QPushButton*>(QStringLiteral("connect"));
    SFTPBrowser& browser = vorrel.browser();
    ListingPaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    while (!watch.painted || !browser.isConnected() || browser.isBusy())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    await(browser.disconnect());
    QApplication::processEvents();
    return milliseconds;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    usePrivateHome(home);
    // On an X server, as a desktop user starts it; without one, off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SymbolIcon::configureTheme();
    QTextStream out(stdout);
    out.setCodec("UTF-8");

    // Start-up: one warm-up each, then the two programs in turn.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORREL_QUIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    std::vector<double> vorrelStarts;
    std::vector<double> minimalStarts;
    untilPainted(QStringLiteral(VORREL_PROGRAM), environment);
    untilPainted(QStringLiteral(MINIMAL_WINDOW_PROGRAM), environment);
    for (int i = 0; i < rounds; ++i) {
        vorrelStarts.push_back(untilPainted(QStringLiteral(VORREL_PROGRAM), environment));
        minimalStarts.push_back(untilPainted(QStringLiteral(MINIMAL_WINDOW_PROGRAM), environment));
    }

    TestServer server;
    QString error;
    if (!server.start(&error)) {
        out << "The test SFTP server could not start: " << error << Qt::endl;
        return 1;
    }
    const QString askPass = home.filePath(QStringLiteral("askpass"));
    {
        QFile password(home.filePath(QStringLiteral("password")));
        password.open(QIODevice::WriteOnly);
        password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        password.write(TestServer::password().toUtf8() + '\n');
        QFile script(askPass);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec cat '" + QFile::encodeName(password.fileName()) + "'\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    std::vector<double> connects;
    std::vector<double> references;
    {
        VorrelApp vorrel;
        vorrel.mainWindow().show();
        if (!QTest::qWaitForWindowExposed(&vorrel.mainWindow()))
            qFatal("the window did not show");
        // The first connection also pins the host key.
        connectToFirstListing(vorrel, server);
        const QString folder = vorrel.browser().currentPath();
        sftpList(server.port(), folder, askPass);
        for (int i = 0; i < rounds; ++i) {
            connects.push_back(connectToFirstListing(vorrel, server));
            references.push_back(sftpList(server.port(), folder, askPass));
        }
    }

    const auto row = [&](const QString& what, double ours, const QString& reference, double theirs,
                         const QString& target) {
        out << what.leftJustified(38)
            << QString(QString::number(ours, 'f', 1) + QStringLiteral(" ms")).leftJustified(12)
            << QString(reference + QString::number(theirs, 'f', 1) + QStringLiteral(" ms"))
                   .leftJustified(34)
            << QString(QString::number(ours / theirs, 'f', 2) + QStringLiteral("×"))
                   .leftJustified(9)
            << target << Qt::endl;
    };
    out << QStringLiteral("Start-up and connecting (medians of %1, Qt platform %2)")
               .arg(rounds)
               .arg(QGuiApplication::platformName())
        << Qt::endl;
    row(QStringLiteral("start to first painted launcher"), median(vorrelStarts),
        QStringLiteral("minimal Qt window: "), median(minimalStarts), QStringLiteral("≤ 2.0×"));
    row(QStringLiteral("Connect to first listing painted"), median(connects),
        QStringLiteral("sftp -b connect + ls: "), median(references), QStringLiteral("≤ 1.0×"));
    return 0;
}
