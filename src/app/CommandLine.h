#pragma once

#include <QCommandLineParser>

class QCoreApplication;

// `vorrel [--help] [--version] [URL]`, where URL is an sftp:// address to open.
class CommandLine {
public:
    CommandLine();

    // Answers --help and --version and ends the process, before a window system is needed, so
    // both work on a terminal without a display; anything else is left for process(), also
    // --help-all, which lists the window system's options too.
    void answerHelpOrVersion(int argc, char** argv);
    // Reads the arguments the application left after taking its own (-platform, -style…);
    // ends the process with a sentence when they are wrong.
    void process(const QCoreApplication& app);
    // The address to open; empty when none was given.
    QString url() const;

private:
    QCommandLineParser m_parser;
};
