// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

#ifndef QUILLO_VERSION
// Must be a string literal: version() joins it to its neighbours at compile time.
#define QUILLO_VERSION "0"
#endif

// The usage and every refusal are in the interface's language, Korean, whatever the session's
// locale; Qt's own parser texts are not used, since they are translated only once the
// application object exists.

namespace {

// The argument an unknown option name came from, as it was typed ("-platform", "--x=1").
QString asTyped(const QStringList& arguments, const QString& name) {
    for (const QString& argument : arguments.mid(1)) {
        // What follows "--" is a file name, even if it looks like the option searched for.
        if (argument == QLatin1String("--"))
            break;
        QStringView bare(argument);
        while (bare.startsWith(u'-'))
            bare = bare.mid(1);
        // For the name "x", both "-x" and "--x=1" match, while "--xy" does not.
        if (bare == name || bare.startsWith(name + u'='))
            return argument;
    }
    return name;
}

} // namespace

// Only judges the arguments; answer() does the printing. The order of the checks decides between
// mixed requests: an unknown option wins over help, help over version, and both over the files, so
// "-h a b" shows the usage.
CommandLine CommandLine::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    // Reads "-platform" as one option name instead of a row of single letters, so that it can be
    // reported whole.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption showVersion(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(showVersion);
    CommandLine result;
    // parse() reports failure by its result, whereas process() would print Qt's own text and end
    // the program.
    if (!parser.parse(arguments)) {
        result.request = Request::Refuse;
        result.unknownOption = true;
        result.error = QStringLiteral("알 수 없는 옵션입니다: %1")
                           .arg(asTyped(arguments, parser.unknownOptionNames().value(0)));
    } else if (parser.isSet(help)) {
        result.request = Request::ShowUsage;
    } else if (parser.isSet(showVersion)) {
        result.request = Request::ShowVersion;
    } else if (parser.positionalArguments().size() > 1) {
        result.request = Request::Refuse;
        result.error = QStringLiteral("시작할 때는 파일을 하나만 열 수 있습니다.");
    } else if (const QString file = parser.positionalArguments().value(0);
               !file.isEmpty() && QFileInfo(file).isDir()) {
        // Only an existing folder is refused here. A path that does not exist passes as the file
        // to open.
        result.request = Request::Refuse;
        result.error = QStringLiteral("\"%1\"은(는) 파일이 아니라 폴더입니다.").arg(file);
    } else {
        // Still the variable declared in the condition above, whose scope includes this branch; it
        // is empty when no file was given.
        result.file = file;
    }
    return result;
}

QString CommandLine::usage() {
    return QStringLiteral("사용법: quillo [옵션] [--] [파일]\n"
                          "Quillo를 시작합니다. 파일(BMP, EMF, ICO, JPG, WMF)을 주면 캔버스 "
                          "크기로 엽니다.\n"
                          "\n"
                          "  -h, --help     이 도움말을 보여 주고 끝냅니다\n"
                          "  -v, --version  버전을 보여 주고 끝냅니다\n"
                          "  --             뒤의 인자는 '-'로 시작해도 파일 이름입니다\n");
}

QString CommandLine::version() {
    return QStringLiteral("quillo " QUILLO_VERSION "\n");
}

// Text goes out in the locale's 8-bit encoding. The temporary byte arrays live until the end of
// each full statement, so their constData() stays valid during the call.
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
    // Nothing to print; a normal start gives 0.
    case Request::Run:
        break;
    }
    return 0;
}
