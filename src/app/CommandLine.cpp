/*
 * Builds one QCommandLineParser with help, version and an optional URL, and reads the arguments in
 * two passes. answerHelpOrVersion() parses the raw argv before any application exists. process()
 * runs later on the arguments the application left, and url() reads the first positional argument.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>

CommandLine::CommandLine() {
    m_parser.setApplicationDescription(
        QStringLiteral("A file manager for remote servers over SFTP."));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addPositionalArgument(
        QStringLiteral("URL"),
        QStringLiteral("The server to open, as sftp://[user@]host[:port][/path]: a saved server "
                       "with that host, port and user is connected to, any other fills the new "
                       "connection form. A password in the address is left out."),
        QStringLiteral("[URL]"));
}

void CommandLine::answerHelpOrVersion(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Errors wait for process(): Qt's own options are not known here.
    m_parser.parse(arguments);
    if (m_parser.isSet(QStringLiteral("help")) || m_parser.isSet(QStringLiteral("version"))) {
        // A bare QCoreApplication needs no display. process() prints the help or version text and
        // exits, so this object never outlives the block.
        const QCoreApplication terminal(argc, argv);
        m_parser.process(terminal);
    }
}

void CommandLine::process(const QCoreApplication& app) {
    m_parser.process(app);
    if (m_parser.positionalArguments().size() > 1) {
        fputs(qPrintable(QStringLiteral("Vorrel opens one address at a time.\n")), stderr);
        ::exit(EXIT_FAILURE);
    }
}

QString CommandLine::url() const {
    return m_parser.positionalArguments().value(0);
}
