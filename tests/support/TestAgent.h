#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// A real OpenSSH agent for one test: `ssh-agent -d -a SOCKET` in a private folder, keys added with
// `ssh-add`, and SSH_AUTH_SOCK naming its socket while it runs. Whatever SSH_AUTH_SOCK held before
// comes back when the object goes, so a test can also unset it or point it elsewhere.
class TestAgent {
public:
    TestAgent();
    ~TestAgent();
    TestAgent(const TestAgent&) = delete;
    TestAgent& operator=(const TestAgent&) = delete;

    // Returns false with a reason when the agent cannot run here.
    bool start(QString* error);
    // The agent is gone; its socket file stays behind, and SSH_AUTH_SOCK still names it.
    void stop();
    // Adds the private key given as OpenSSH key text; false with a reason when it is refused.
    bool add(const QString& keyText, QString* error);

    QString socketPath() const;
    // What the agent logged so far: one "process_message" line for each request it was sent.
    QString log() const;
    // How many requests of the protocol's message type the agent was sent: 11 for its keys, 13
    // to sign.
    int requests(int type) const;

    // An ed25519 key that the test server does not know.
    static QString foreignKeyText();

private:
    std::optional<QByteArray> m_previousSocket;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
};

// Starts the agent or fails the test.
#define VORREL_START_AGENT(agent)                                                                  \
    do {                                                                                           \
        QString agentError_;                                                                       \
        if (!(agent).start(&agentError_))                                                          \
            QFAIL(                                                                                 \
                qPrintable(QStringLiteral("The test SSH agent could not start: ") + agentError_)); \
    } while (false)
