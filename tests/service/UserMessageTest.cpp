/*
 * Checks the text that userMessage gives for each kind of failure against a fallback sentence.
 * Errors with their own description, such as SFTPServiceError, HostKeyMismatchError and
 * EmptyDescription, show that description. SSHError is mapped by kind and SFTP status, and
 * anything unrecognised gives the fallback. The data-driven rows pair an index or kind with the
 * expected sentence, and each test function compares directly. The last test checks the builders
 * of the fallback sentences themselves.
 */
#include "service/UserMessage.h"
#include "service/CancellationError.h"
#include "service/SFTPServiceError.h"
#include "service/SFTPWorker.h"
#include "service/SSHError.h"
#include "support/TestMain.h"
#include "trust/HostKeyMismatchError.h"

#include <QTest>
#include <stdexcept>

namespace {

// A DescribedError whose description is an empty string, used to tell "has its own text" apart
// from "has no text" when userMessage picks between the description and the fallback.
class EmptyDescription : public DescribedError {
public:
    QString description() const override { return {}; }
};

// The same sentence folderLoadFallback builds for "/srv" (checked in fallbackSentences), so when
// the fallback is returned it is a realistic one and easy to spot in a failed comparison.
const QString fallback = QStringLiteral("Couldn’t open “/srv”. Please try again.");

} // namespace

class UserMessageTest : public QObject {
    Q_OBJECT

private slots:
    // The "which" column indexes the errors array in serviceErrorTexts, so rows and array entries
    // must stay in the same order.
    void serviceErrorTexts_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        // The expected text shows 6,000,000 bytes as "6 MB" and 5,242,880 as "5.2 MB", so sizes
        // are given in decimal megabytes.
        QTest::newRow("fileTooLarge")
            << 0
            << QStringLiteral(
                   "This file is 6 MB — larger than the 5.2 MB limit for in-app editing.");
        QTest::newRow("unsafeFilename")
            << 1
            << QStringLiteral(
                   "The server returned an unsafe filename (“../x”) and it was refused.");
        QTest::newRow("alreadyExists") << 2 << QStringLiteral("“notes.txt” already exists here.");
        QTest::newRow("notConnected") << 3 << QStringLiteral("Not connected to a server.");
        QTest::newRow("privateKeyInvalid")
            << 4
            << QStringLiteral("That private key couldn’t be loaded. It must be an OpenSSH ed25519 "
                              "or RSA key; if "
                              "it’s encrypted, check the passphrase.");
        QTest::newRow("notRegularFile")
            << 5
            << QStringLiteral("“fifo” isn’t a regular file (it’s a device, pipe or socket), so it "
                              "can’t be read.");
    }
    void serviceErrorTexts() {
        QFETCH(int, which);
        QFETCH(QString, text);
        const SFTPServiceError errors[] = {
            SFTPServiceError::fileTooLarge(6000000, 5242880),
            SFTPServiceError::unsafeFilename(QStringLiteral("../x")),
            SFTPServiceError::alreadyExists(QStringLiteral("notes.txt")),
            SFTPServiceError::notConnected(),
            SFTPServiceError::privateKeyInvalid(),
            SFTPServiceError::notRegularFile(QStringLiteral("fifo")),
        };
        // Indexing is unchecked; a row whose "which" is 6 or more reads past the array.
        const SFTPServiceError& error = errors[which];
        QCOMPARE(error.description(), text);
        // These errors carry their whole message in description(), leaving failureReason and
        // recoverySuggestion unset.
        QCOMPARE(error.failureReason(), std::nullopt);
        QCOMPARE(error.recoverySuggestion(), std::nullopt);
        // Rule 1: the error's own sentence replaces the fallback, through an exception_ptr too.
        QCOMPARE(userMessage(error, fallback), text);
        QCOMPARE(userMessage(std::make_exception_ptr(error), fallback), text);
    }

    void hostKeyMismatchShowsFourLines() {
        const HostKeyMismatchError error(QStringLiteral("alpha"), 2222,
                                         QStringLiteral("SHA256:old"),
                                         QStringLiteral("SHA256:new"));
        // The message has four lines joined by "\n": the warning with host and port as
        // "alpha:2222", the pinned fingerprint, the presented one, and the advice.
        QCOMPARE(userMessage(error, fallback),
                 QStringLiteral(
                     "The host key for alpha:2222 has changed. This could mean the server was "
                     "reinstalled — or that the connection is being intercepted. Connection "
                     "refused.\nPinned SHA256:old\nPresented SHA256:new\nIf you trust this change, "
                     "forget the saved key for this host and reconnect."));
    }

    void clientErrors_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        // The status column only matters for sftpStatus rows; every other kind passes 0.
        QTest::addColumn<QString>("text"); // empty: the fallback
        using Kind = SSHError::Kind;
        const QString lost = QStringLiteral("The connection to the server was lost.");
        const QString denied = QStringLiteral("The server denied permission for that action.");
        QTest::newRow("authentication failed") << int(Kind::authenticationFailed) << 0
                                               << QStringLiteral("Incorrect username or password.");
        QTest::newRow("credentials refused")
            << int(Kind::credentialsRefused) << 0
            << QStringLiteral(
                   "The server refused these credentials. Check your username and password.");
        // Statuses 0, 1, 5 and 9, and the kind "other", have no sentence of their own and expect
        // the fallback.
        QTest::newRow("status 0") << int(Kind::sftpStatus) << 0 << QString();
        QTest::newRow("status 1 eof") << int(Kind::sftpStatus) << 1 << QString();
        QTest::newRow("status 2 no such file")
            << int(Kind::sftpStatus) << 2
            << QStringLiteral("That file or folder no longer exists on the server.");
        QTest::newRow("status 3 permission") << int(Kind::sftpStatus) << 3 << denied;
        QTest::newRow("status 4 failure")
            << int(Kind::sftpStatus) << 4
            << QStringLiteral("The server couldn’t complete that action.");
        QTest::newRow("status 5 bad message") << int(Kind::sftpStatus) << 5 << QString();
        QTest::newRow("status 6 no connection") << int(Kind::sftpStatus) << 6 << lost;
        QTest::newRow("status 7 connection lost") << int(Kind::sftpStatus) << 7 << lost;
        QTest::newRow("status 8 unsupported")
            << int(Kind::sftpStatus) << 8
            << QStringLiteral("The server doesn’t support that action.");
        QTest::newRow("status 9") << int(Kind::sftpStatus) << 9 << QString();
        QTest::newRow("channel closed") << int(Kind::channelClosed) << 0 << lost;
        QTest::newRow("unauthorized") << int(Kind::unauthorized) << 0 << denied;
        QTest::newRow("channel failure") << int(Kind::channelFailure) << 0 << lost;
        QTest::newRow("other") << int(Kind::other) << 0 << QString();
    }
    void clientErrors() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, text);
        // The detail text is passed in but never expected in any row's output, so it must stay out
        // of the message.
        const SSHError error(SSHError::Kind(kind), "detail that is never shown", status);
        // An empty expected text stands for the fallback, so those rows check that nothing more
        // specific was produced.
        QCOMPARE(userMessage(error, fallback), text.isEmpty() ? fallback : text);
    }

    // Status 11 ("file already exists", sent by servers that refuse to replace an entry) names
    // the entry the request was about.
    void alreadyExistsStatusNamesTheEntry() {
        // requestFailure is given the full path "/srv/b.txt", but the expected sentence names only
        // its last part, "b.txt".
        const SSHError exists(SSHError::Kind::sftpStatus, "exists", 11);
        QCOMPARE(
            userMessage(SFTPWorker::requestFailure(exists, QStringLiteral("/srv/b.txt")), fallback),
            QStringLiteral("“b.txt” already exists here."));
        // With status 4 the same path plays no part and the generic status sentence comes back.
        const SSHError failure(SSHError::Kind::sftpStatus, "failure", 4);
        QCOMPARE(userMessage(SFTPWorker::requestFailure(failure, QStringLiteral("/srv/b.txt")),
                             fallback),
                 QStringLiteral("The server couldn’t complete that action."));
    }

    void unrecognisedErrorsGiveTheFallback() {
        // Cancellation, a plain std::exception, a thrown non-exception value and a null
        // exception_ptr all fall through to the fallback.
        QCOMPARE(userMessage(CancellationError(), fallback), fallback);
        QCOMPARE(userMessage(std::runtime_error("boom"), fallback), fallback);
        QCOMPARE(userMessage(std::make_exception_ptr(42), fallback), fallback);
        QCOMPARE(userMessage(std::exception_ptr(), fallback), fallback);
        // An own description that is empty still wins.
        QCOMPARE(userMessage(EmptyDescription(), fallback), QString());
    }

    void fallbackSentences() {
        // The host is put in as given, trailing space included, before ":2222", so connectFallback
        // does no trimming.
        QCOMPARE(connectFallback(QStringLiteral("Example.org "), QStringLiteral("2222")),
                 QStringLiteral("Couldn’t connect to Example.org :2222. Check the address, port, "
                                "and that the server is running."));
        QCOMPARE(folderLoadFallback(QStringLiteral("/srv")), fallback);
        // Takes no arguments, so the sentence is the same for every file command.
        QCOMPARE(fileCommandFallback(),
                 QStringLiteral("The server couldn’t complete that action. Please try again."));
    }
};

VORREL_TEST(UserMessageTest)
#include "UserMessageTest.moc"
