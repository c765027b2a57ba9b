// SPDX-License-Identifier: GPL-3.0-or-later
// quillo-thumbnailer -s SIZE INPUT OUTPUT.png: an EMF or WMF preview for file managers.
#include "base/CommandLineTool.h"
#include "base/QuilloError.h"
#include "thumbnailer/Thumbnailer.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// A file that takes longer than this is given up: file managers wait for previews.
constexpr unsigned TimeLimitSeconds = 20;

extern "C" void onTimeLimit(int) {
    static const char message[] = "quillo-thumbnailer: time limit reached\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(1);
}

int refuse(const QString& message, int status) {
    std::fprintf(stderr, "quillo-thumbnailer: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Previews are made without a display (file managers run thumbnailers in sandboxes), but
    // text in metafiles needs the font database of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    leaveOutRuntimeDirectoryWarning();
    std::signal(SIGALRM, onTimeLimit);
    alarm(TimeLimitSeconds);
    StartupRuntimeDirectory runtimeDirectory;
    QGuiApplication app(argc, argv);
    runtimeDirectory.release();

    QCommandLineParser parser;
    const QCommandLineOption sizeOption(QStringLiteral("s"), QString(), QStringLiteral("SIZE"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({sizeOption, helpOption, versionOption});
    const QString usage = QStringLiteral("usage: quillo-thumbnailer -s SIZE INPUT OUTPUT.png");
    if (!parser.parse(app.arguments()))
        return refuse(parser.errorText() + QLatin1Char('\n') + usage, 2);
    if (parser.isSet(helpOption)) {
        std::printf("%s\n       quillo-thumbnailer --version\nWrites a preview of an EMF or WMF "
                    "file, SIZE pixels at most on its longer side (1 to %d), as a PNG file.\n",
                    qUtf8Printable(usage), Thumbnailer::MaxSize);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("quillo-thumbnailer %s\n", QUILLO_VERSION);
        return 0;
    }
    bool sizeOk = false;
    const int size = parser.value(sizeOption).toInt(&sizeOk);
    // A size the preview cannot have is a usage error like any other.
    if (!parser.isSet(sizeOption) || !sizeOk || size < 1 || size > Thumbnailer::MaxSize ||
        parser.positionalArguments().size() != 2)
        return refuse(usage, 2);
    const QString input = parser.positionalArguments().at(0);
    const QString output = parser.positionalArguments().at(1);
    try {
        const QImage image = Thumbnailer::render(input, size);
        // Writing a preview-sized image is bounded: only the reading and playing are timed.
        alarm(0);
        Thumbnailer::writePng(image, output);
    } catch (const QuilloError& error) {
        return refuse(error.message(), 1);
    } catch (const std::bad_alloc&) {
        return refuse(QStringLiteral("Out of memory"), 1);
    }
    return 0;
}
