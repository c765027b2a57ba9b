#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <cstdio>

#ifndef QUILLO_VERSION
#define QUILLO_VERSION "0"
#endif

CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(showVersion);
    CommandLine result;
    if (!parser.parse(arguments)) {
        result.request = Request::Refuse;
        result.error = parser.errorText();
    } else if (parser.isSet(help)) {
        result.request = Request::ShowUsage;
    } else if (parser.isSet(showVersion)) {
        result.request = Request::ShowVersion;
    } else if (parser.positionalArguments().size() > 1) {
        result.request = Request::Refuse;
        result.error = QStringLiteral("Only one file can be opened at start.");
    } else {
        result.file = parser.positionalArguments().value(0);
    }
    return result;
}

QString CommandLine::usage() {
    return QStringLiteral("Usage: quillo [FILE]\n"
                          "Starts Quillo, with FILE (BMP, EMF, ICO, JPG or WMF) open at canvas "
                          "size.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n");
}

QString CommandLine::version() {
    return QStringLiteral("quillo " QUILLO_VERSION "\n");
}

int CommandLine::answer() const {
    switch (request) {
    case Request::ShowUsage:
        std::fputs(usage().toLocal8Bit().constData(), stdout);
        return 0;
    case Request::ShowVersion:
        std::fputs(version().toLocal8Bit().constData(), stdout);
        return 0;
    case Request::Refuse:
        std::fprintf(stderr, "quillo: %s\n%s", error.toLocal8Bit().constData(),
                     usage().toLocal8Bit().constData());
        return 2;
    case Request::Run:
        break;
    }
    return 0;
}
