#include "app/ContentView.h"
#include "app/VorrelApp.h"
#include "browser/SFTPBrowser.h"
#include "servers/ConnectionLauncherView.h"
#include "servers/ServerFormView.h"
#include "servers/ServerStore.h"
#include "support/Await.h"
#include "support/RandomText.h"
#include "support/SecretService.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

// Present in builds with a sanitizer: where its reports go.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

// A whole session with secrets (a password, a key passphrase, imported private keys, a wrong
// passphrase typed once) leaves none of them at rest in the clear: not in the private home, the
// settings, data and cache folders, the runtime folder, the test keyring's files or new files in
// the temporary folder; and none reaches the process's own output or its log messages.

namespace {

struct Secret {
    QString what;
    QByteArray bytes;
};

// The forms a secret would take in a file or an output stream: its UTF-8 and UTF-16 bytes and
// its Base64.
QVector<Secret> formsOf(const QString& what, const QString& secret) {
    const QByteArray utf8 = secret.toUtf8();
    return {{what, utf8},
            {what + QStringLiteral(" (UTF-16)"),
             QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)},
            {what + QStringLiteral(" (Base64)"), utf8.toBase64()}};
}

// A private key: the whole text, its Base64, and each full line of its Base64 body after the
// first (which holds only the key format and type, the same in every key of that type).
QVector<Secret> formsOfKey(const QString& what, const QString& pem) {
    QVector<Secret> forms = formsOf(what, pem);
    const QStringList lines = pem.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int number = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("-----")))
            continue;
        if (++number > 1 && line.size() >= 64)
            forms.push_back(
                {what + QStringLiteral(" (body line %1)").arg(number), line.toLatin1()});
    }
    return forms;
}

// The process's standard output and error, and the messages through Qt's handler, for as long
// as it lives. What was written is played back afterwards with every secret blotted out, so a
// failing test still says why.
class OutputCapture {
public:
    OutputCapture() {
        std::fflush(stdout);
        std::fflush(stderr);
        m_file = ::memfd_create("vorrel-test-output", MFD_CLOEXEC);
        m_savedOut = ::dup(STDOUT_FILENO);
        m_savedError = ::dup(STDERR_FILENO);
        ::dup2(m_file, STDOUT_FILENO);
        ::dup2(m_file, STDERR_FILENO);
        // A sanitizer report must not vanish with the capture when it ends the process.
        if (__sanitizer_set_report_fd)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(m_savedError)));
        s_messages.clear();
        // Messages still go where they went before: into the test's log, captured too.
        s_previous = qInstallMessageHandler(&OutputCapture::record);
    }
    ~OutputCapture() {
        stop();
        QByteArray shown = m_written;
        for (const Secret& secret : m_redact)
            shown.replace(secret.bytes, "<secret>");
        if (!shown.isEmpty())
            std::fwrite(shown.constData(), 1, std::size_t(shown.size()), stderr);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void redact(const QVector<Secret>& secrets) { m_redact = secrets; }

    // Ends the capture; returns what was written to either stream.
    const QByteArray& stop() {
        if (m_file < 0)
            return m_written;
        qInstallMessageHandler(s_previous);
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::dup2(m_savedError, STDERR_FILENO);
        if (__sanitizer_set_report_fd)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(STDERR_FILENO)));
        ::close(m_savedOut);
        ::close(m_savedError);
        ::lseek(m_file, 0, SEEK_SET);
        char buffer[65536];
        ssize_t count;
        while ((count = ::read(m_file, buffer, sizeof buffer)) > 0)
            m_written.append(buffer, int(count));
        ::close(m_file);
        m_file = -1;
        return m_written;
    }
    static QByteArray messages() { return s_messages.join('\n'); }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        s_messages << text.toUtf8();
        if (s_previous)
            s_previous(type, context, text);
    }

    int m_file = -1;
    int m_savedOut = -1;
    int m_savedError = -1;
    QByteArray m_written;
    QVector<Secret> m_redact;
    static inline QList<QByteArray> s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

// Which secrets `bytes` holds, by name.
QStringList secretsIn(const QByteArray& bytes, const QVector<Secret>& secrets) {
    QStringList found;
    for (const Secret& secret : secrets) {
        if (bytes.contains(secret.bytes))
            found << secret.what;
    }
    return found;
}

struct Scan {
    int files = 0;
    QStringList findings;
};

// Reads every regular file below `root` (links not followed) modified at or after `since`
// (any time when invalid), except below the folders in `skip`.
void scanFolder(const QString& root, const QDateTime& since, const QStringList& skip,
                const QVector<Secret>& secrets, Scan& scan) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024 * 1024)
            continue;
        if (std::any_of(skip.begin(), skip.end(), [&](const QString& folder) {
                return path.startsWith(folder + QLatin1Char('/'));
            }))
            continue;
        if (since.isValid() && info.lastModified() < since)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++scan.files;
        for (const QString& what : secretsIn(file.readAll(), secrets))
            scan.findings << path + QStringLiteral(": ") + what;
    }
}

// Files and folders made in `folder` since `since`: new files directly in it, and everything
// below a folder born since then.
void scanNewIn(const QString& folder, const QDateTime& since, const QStringList& skip,
               const QVector<Secret>& secrets, Scan& scan) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || skip.contains(entry.absoluteFilePath()))
            continue;
        if (entry.isDir()) {
            const QDateTime born = entry.birthTime();
            if (born.isValid() && born >= since)
                scanFolder(entry.absoluteFilePath(), {}, skip, secrets, scan);
        } else if (entry.isFile() && entry.lastModified() >= since &&
                   entry.size() <= 64 * 1024 * 1024) {
            QFile file(entry.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++scan.files;
            for (const QString& what : secretsIn(file.readAll(), secrets))
                scan.findings << entry.absoluteFilePath() + QStringLiteral(": ") + what;
        }
    }
}

} // namespace

class SecretsAtRestTest : public QObject {
    Q_OBJECT

    TestServer server;
    // Where the user keeps key files: outside the private home, and not Vorrel's to scan.
    QTemporaryDir keys;

    static void click(QWidget* widget) {
        QVERIFY(widget);
        QTRY_VERIFY2(widget->isVisible() && widget->isEnabled(), qPrintable(widget->objectName()));
        qobject_cast<QAbstractButton*>(widget)->click();
    }

    QString keyFile(const char* name, TestServer::ClientKey key) {
        const QString path = keys.filePath(QLatin1String(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(TestServer::clientKeyText(key).toUtf8());
        return path;
    }

    // Every text the windows show, fields the user types into left out.
    static QString shownTexts() {
        QStringList texts;
        for (QWidget* widget : QApplication::allWidgets()) {
            texts << widget->windowTitle() << widget->toolTip() << widget->accessibleName();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
        }
        return texts.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase() {
        VORREL_REQUIRE_SECRET_SERVICE();
        VORREL_START_SERVER(server);
        QVERIFY(keys.isValid());
    }

    void aSessionLeavesNoSecretBehind() {
        const QString password = TestServer::password();
        const QString passphrase = TestServer::clientKeyPassphrase();
        const QString wrongPassphrase = QStringLiteral("wrong-") + randomText(20);
        const QString encryptedKey = keyFile("id_ed25519", TestServer::ClientKey::ed25519Encrypted);
        const QString plainKey = keyFile("id_rsa", TestServer::ClientKey::rsa);
        QVector<Secret> secrets =
            formsOf(QStringLiteral("the password"), password) +
            formsOf(QStringLiteral("the passphrase"), passphrase) +
            formsOf(QStringLiteral("a wrong passphrase"), wrongPassphrase) +
            formsOfKey(QStringLiteral("the encrypted key"),
                       TestServer::clientKeyText(TestServer::ClientKey::ed25519Encrypted)) +
            formsOfKey(QStringLiteral("the plain key"),
                       TestServer::clientKeyText(TestServer::ClientKey::rsa));
        const QDateTime sessionStart = QDateTime::currentDateTime();

        // Temporary files of the session go to a folder of its own, read whole afterwards.
        const QString sharedTemporary = QDir::tempPath();
        QTemporaryDir sessionTemporary;
        QVERIFY(sessionTemporary.isValid());
        const QByteArray temporaryBefore = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(sessionTemporary.path()));
        const auto restoreTemporary = qScopeGuard([&] {
            if (temporaryBefore.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", temporaryBefore);
        });

        {
            OutputCapture capture;
            capture.redact(secrets);
            runSession(password, passphrase, wrongPassphrase, encryptedKey, plainKey, secrets);
            if (QTest::currentTestFailed())
                return;
            const QByteArray output = capture.stop();
            QVERIFY2(secretsIn(output, secrets).isEmpty(),
                     qPrintable(QStringLiteral("standard output or error holds ") +
                                secretsIn(output, secrets).join(QStringLiteral(", "))));
            QVERIFY2(secretsIn(OutputCapture::messages(), secrets).isEmpty(),
                     qPrintable(
                         QStringLiteral("a log message holds ") +
                         secretsIn(OutputCapture::messages(), secrets).join(QStringLiteral(", "))));
        }

        // Everything the session may have written to.
        QStringList everywhere{QDir::homePath(), sessionTemporary.path(),
                               QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)};
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            if (qEnvironmentVariableIsSet(variable))
                everywhere << qEnvironmentVariable(variable);
        }
        Scan scan;
        for (const QString& root : everywhere)
            scanFolder(root, {}, {}, secrets, scan);
        const int inTheHome = scan.files;
        // The saved servers and the pinned host key are among them.
        QVERIFY(QFileInfo::exists(ServerStore::defaultPath()));
        QVERIFY(inTheHome >= 2);

        // The test keyring, which holds the secrets, encrypted.
        const QString keyring = qEnvironmentVariable("VORREL_TEST_KEYRING_DATA");
        QVERIFY2(!keyring.isEmpty(), "VORREL_TEST_KEYRING_DATA is not set: run the tests through "
                                     "tests/support/with-secret-service");
        QVERIFY(waitUntil(
            [&] {
                QDirIterator it(keyring, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    it.next();
                    if (it.fileInfo().lastModified() >= sessionStart && it.fileInfo().size() > 0)
                        return true;
                }
                return false;
            },
            20000));
        const int before = scan.files;
        scanFolder(keyring, {}, {}, secrets, scan);
        const int inTheKeyring = scan.files - before;

        // Anything new straight in the shared temporary folder (where a library might write
        // whatever TMPDIR says), the user's own key files left out.
        const int beforeTemporary = scan.files;
        scanNewIn(sharedTemporary, sessionStart, {keys.path()}, secrets, scan);

        qInfo("read %d files in the private home, temporary and runtime folders, %d in the test "
              "keyring, %d new ones in the shared temporary folder",
              inTheHome, inTheKeyring, scan.files - beforeTemporary);
        QVERIFY2(scan.findings.isEmpty(), qPrintable(QStringLiteral("secrets at rest: ") +
                                                     scan.findings.join(QStringLiteral("; "))));
    }

private:
    void runSession(const QString& password, const QString& passphrase,
                    const QString& wrongPassphrase, const QString& encryptedKey,
                    const QString& plainKey, const QVector<Secret>& secrets) {
        VorrelApp app;
        QMainWindow& window = app.mainWindow();
        window.resize(1000, 680);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SFTPBrowser& browser = app.browser();

        const auto connected = [&] {
            return waitUntil([&] {
                return browser.isConnected() && !browser.isBusy() &&
                       app.contentView().browserView() != nullptr;
            });
        };
        const auto disconnect = [&] {
            await(browser.disconnect());
            return waitUntil([&] { return app.contentView().launcher() != nullptr; });
        };
        const auto field = [](ServerFormView* form, const char* name) {
            return form->findChild<QLineEdit*>(QLatin1String(name));
        };
        const auto nothingShown = [&] {
            const QStringList found = secretsIn(shownTexts().toUtf8(), secrets);
            if (!found.isEmpty())
                qWarning("a window shows %s", qPrintable(found.join(QStringLiteral(", "))));
            return found.isEmpty();
        };

        // Three servers saved through the form, each connected at once: a remembered password,
        // an encrypted key with its passphrase remembered, and a plain key.
        struct NewServer {
            const char* label;
            AuthMethod method;
            QString keyPath;
            QString secret;
            bool remember;
        };
        const QVector<NewServer> added{
            {"with a password", AuthMethod::password, {}, password, true},
            {"with an encrypted key", AuthMethod::privateKey, encryptedKey, passphrase, true},
            {"with a plain key", AuthMethod::privateKey, plainKey, {}, false},
        };
        for (const NewServer& entry : added) {
            ServerFormView* form = app.contentView().launcher()->form();
            click(form->findChild<QCheckBox*>(QStringLiteral("saveServer")));
            field(form, "label")->setText(QLatin1String(entry.label));
            field(form, "host")->setText(server.host());
            field(form, "port")->setText(QString::number(server.port()));
            field(form, "username")->setText(TestServer::userName());
            if (entry.method == AuthMethod::privateKey) {
                click(form->findChild<QAbstractButton*>(QStringLiteral("auth.privateKey")));
                QVERIFY(form->importKeyFile(entry.keyPath));
                field(form, "passphrase")->setText(entry.secret);
            } else {
                field(form, "password")->setText(entry.secret);
            }
            form->findChild<QCheckBox*>(QStringLiteral("remember"))->setChecked(entry.remember);
            click(form->findChild<QPushButton*>(QStringLiteral("connect")));
            QVERIFY2(connected(), entry.label);
            QVERIFY(nothingShown());
            QVERIFY(disconnect());
        }
        QCOMPARE(app.store().servers().size(), 3);

        // A wrong passphrase typed once: refused, and not repeated anywhere.
        const auto idOf = [&](const char* label) {
            for (const SavedServer& saved : app.store().servers()) {
                if (saved.label == QLatin1String(label))
                    return saved.id;
            }
            return QUuid();
        };
        app.contentView().launcher()->select(idOf("with an encrypted key"));
        ServerFormView* form = app.contentView().launcher()->form();
        field(form, "passphrase")->setText(wrongPassphrase);
        click(form->findChild<QPushButton*>(QStringLiteral("connect")));
        QVERIFY(waitUntil([&] { return !browser.isBusy() && browser.errorMessage(); }));
        QVERIFY(!browser.isConnected());
        QVERIFY(nothingShown());

        // Each saved server again with every secret field left blank: the keychain has them.
        for (const NewServer& entry : added) {
            app.contentView().launcher()->select(idOf(entry.label));
            form = app.contentView().launcher()->form();
            QVERIFY(field(form, "password")->text().isEmpty());
            QVERIFY(field(form, "passphrase")->text().isEmpty());
            click(form->findChild<QPushButton*>(QStringLiteral("connect")));
            QVERIFY2(connected(), entry.label);
            QVERIFY(nothingShown());
            QVERIFY(disconnect());
        }
    }
};

VORREL_TEST(SecretsAtRestTest)
#include "SecretsAtRestTest.moc"
