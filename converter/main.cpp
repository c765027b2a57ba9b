// SPDX-License-Identifier: GPL-3.0-or-later
// metafile-render: converts EMF and WMF files to PNG, SVG or PDF without a display (it runs on
// the offscreen platform unless QT_QPA_PLATFORM names another). Exit status: 0 done, 1 some file
// could not be read, drawn or written (the others are still converted), 2 bad arguments.

#include "base/CommandLineTool.h"
#include "base/PictureLimits.h"
#include "converter/ConversionBatch.h"
#include "converter/MetafileConverter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>

namespace {

constexpr int Failed = 1, BadArguments = 2;
constexpr int MaxDpi = 100000;

const char Usage[] = "usage: metafile-render [OPTIONS] INPUT OUTPUT\n"
                     "       metafile-render [OPTIONS] --output-dir DIR INPUT...\n"
                     "       metafile-render INPUT OUTPUT.png WIDTH HEIGHT\n";

const char Help[] =
    "Converts EMF and WMF files to PNG, SVG or PDF, as OUTPUT's extension (.png, .svg, .pdf)\n"
    "or --format says. SVG and PDF keep the picture's vectors and text.\n"
    "\n"
    "  --width W        the output's width in pixels; alone, the height keeps the proportions\n"
    "  --height H       the output's height in pixels; alone, the width keeps the proportions\n"
    "  --dpi D          the resolution (default 96): without a size the picture is drawn at\n"
    "                   its natural size times D/96; also the output's physical size\n"
    "  --output-dir DIR converts every INPUT into DIR, named after it; DIR is made if\n"
    "                   missing\n"
    "  --format F       with --output-dir: png (default), svg or pdf\n"
    "  -h, --help       shows this text\n"
    "  --version        shows the program's version\n"
    "\n"
    "Prints each picture's natural size. Exit status: 0 done, 1 a file failed (the others are\n"
    "still converted), 2 bad arguments.\n";

// Prints the message and the usage to stderr and returns the exit status, so that main can return
// the call itself.
int badArguments(const QString& message) {
    std::fprintf(stderr, "metafile-render: %s\n%s", qUtf8Printable(message), Usage);
    return BadArguments;
}

// An error about the output gets the input put in front, as in: a.emf: Cannot write "a.png". A
// message that already holds the input's path is printed as it is.
void printError(const QString& input, const QString& message) {
    // Name the file once, where the message does not already.
    const QString text =
        message.contains(input) ? message : QStringLiteral("%1: %2").arg(input, message);
    std::fprintf(stderr, "metafile-render: %s\n", qUtf8Printable(text));
}

// A positive whole number, or nothing.
std::optional<int> parseCount(const QString& text) {
    bool ok = false;
    // toInt also fails on trailing text and on overflow, so "12px" and "3000000000" give nothing,
    // as do "0" and "-5".
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Images of a picture drawn on one thread are freed on another and the next is as large:
    // allocated apart, they go back to the system when freed, rather than each thread's heap
    // keeping the largest it saw (glibc otherwise raises the threshold up to 32 MB).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // Fonts need a platform; the offscreen one needs no display server.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    leaveOutRuntimeDirectoryWarning();
    StartupRuntimeDirectory runtimeDirectory;
    QGuiApplication app(argc, argv);
    runtimeDirectory.release();

    QCommandLineParser parser;
    const QCommandLineOption width(QStringLiteral("width"), QString(), QStringLiteral("W"));
    const QCommandLineOption height(QStringLiteral("height"), QString(), QStringLiteral("H"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QString(), QStringLiteral("D"));
    const QCommandLineOption outputDir(QStringLiteral("output-dir"), QString(),
                                       QStringLiteral("DIR"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("F"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({width, height, dpi, outputDir, format, help, version});
    if (!parser.parse(app.arguments()))
        return badArguments(parser.errorText());
    if (parser.isSet(help)) {
        std::printf("%s\n%s", Usage, Help);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("metafile-render %s\n", QUILLO_VERSION);
        return 0;
    }

    MetafileConverter::Options options;
    for (const auto& [option, value] :
         {std::pair{&width, &options.width}, {&height, &options.height}}) {
        if (!parser.isSet(*option))
            continue;
        *value = parseCount(parser.value(*option));
        if (!*value)
            return badArguments(QStringLiteral("--%1 must be a positive whole number")
                                    .arg(option->names().first()));
    }
    if (parser.isSet(dpi)) {
        const auto value = parseCount(parser.value(dpi));
        if (!value || *value > MaxDpi)
            return badArguments(
                QStringLiteral("--dpi must be a whole number from 1 to %1").arg(MaxDpi));
        options.dpi = *value;
    }

    // The inputs, each with its output.
    QList<ConversionBatch::Job> jobs;
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(outputDir)) {
        const QString extension =
            parser.isSet(format) ? parser.value(format).toLower() : QStringLiteral("png");
        if (!MetafileConverter::formatOf(QStringLiteral("x.") + extension))
            return badArguments(QStringLiteral("--format must be png, svg or pdf"));
        if (positional.isEmpty())
            return badArguments(QStringLiteral("no INPUT given"));
        // Made where missing, with its parents, as a script that converts into it expects.
        const QDir dir(parser.value(outputDir));
        if (!dir.mkpath(QStringLiteral("."))) {
            std::fprintf(stderr, "metafile-render: cannot create the folder \"%s\"\n",
                         qUtf8Printable(QDir::toNativeSeparators(dir.path())));
            return Failed;
        }
        for (const QString& input : positional)
            jobs.append({input, dir.filePath(QFileInfo(input).completeBaseName() +
                                             QLatin1Char('.') + extension)});
    } else {
        if (parser.isSet(format))
            return badArguments(QStringLiteral("--format goes with --output-dir"));
        // The older form names the size after the output.
        if (positional.size() == 4) {
            if (options.width || options.height)
                return badArguments(QStringLiteral("the size is given twice"));
            options.width = parseCount(positional[2]);
            options.height = parseCount(positional[3]);
            if (!options.width || !options.height)
                return badArguments(
                    QStringLiteral("WIDTH and HEIGHT must be positive whole numbers"));
            positional.resize(2);
        }
        if (positional.size() != 2)
            return badArguments(QStringLiteral("give INPUT and OUTPUT, or --output-dir"));
        if (!MetafileConverter::formatOf(positional[1]))
            return badArguments(QStringLiteral("name the output .png, .svg or .pdf, not \"%1\"")
                                    .arg(positional[1]));
        jobs.append({positional[0], positional[1]});
    }
    if (options.width && options.height &&
        !PictureLimits::within(QSize(*options.width, *options.height)))
        return badArguments(
            QStringLiteral("%1 x %2 is beyond the largest image (%3 x %3, %4 pixels)")
                .arg(*options.width)
                .arg(*options.height)
                .arg(PictureLimits::MaxDimension)
                .arg(PictureLimits::MaxPixels));

    // Each file's messages come in the order the files were given, whichever is done first.
    int status = 0;
    ConversionBatch::run(
        jobs, options, std::min(ConversionBatch::MaxFilesAtOnce, QThread::idealThreadCount()),
        [&](qsizetype index, const ConversionBatch::Outcome& outcome) {
            const QString& input = jobs[index].input;
            if (!outcome.converted) {
                printError(input, outcome.error);
                status = Failed;
                return;
            }
            const auto [natural, leftOut] = *outcome.converted;
            if (jobs.size() == 1)
                std::printf("%d x %d\n", natural.width(), natural.height());
            else
                std::printf("%s: %d x %d\n", qUtf8Printable(input), natural.width(),
                            natural.height());
            std::fflush(stdout);
            // Converted all the same; what the output lacks is said once per file.
            if (leftOut > 0)
                std::fprintf(stderr, "metafile-render: %s: left out %d %s that %s cannot hold\n",
                             qUtf8Printable(input), leftOut,
                             leftOut == 1 ? "character" : "characters",
                             qUtf8Printable(MetafileConverter::extensionOf(
                                                *MetafileConverter::formatOf(jobs[index].output))
                                                .toUpper()));
        });
    return status;
}
