// SPDX-License-Identifier: LGPL-2.1-or-later
// quillo-metafile-pixels --max-bytes=N [REQUEST] < FILE: the pixels of an EMF or WMF file for a
// reader that cannot host the player (pixelhelper/PixelHelperProtocol.h). The readers start it;
// people have no need to.
#include "base/CommandLineTool.h"
#include "pixelhelper/MetafilePixels.h"
#include "pixelhelper/PixelHelperProtocol.h"

#include <QFile>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Less than the readers give it (PixelHelper::DefaultTimeoutMs), so that it ends by itself.
constexpr unsigned TimeLimitSeconds = 20;

extern "C" void onTimeLimit(int) {
    static const char message[] = "quillo-metafile-pixels: time limit reached\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(PixelHelper::Refused);
}

int refuse(const QString& message, int status) {
    std::fprintf(stderr, "quillo-metafile-pixels: %s\n", message.toLocal8Bit().constData());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillo-metafile-pixels %s\n", QUILLO_VERSION);
        return PixelHelper::Drawn;
    }
    std::signal(SIGALRM, onTimeLimit);
    alarm(TimeLimitSeconds);
    QStringList options;
    for (int i = 1; i < argc; ++i)
        options.append(QString::fromLocal8Bit(argv[i]));
    try {
        const MetafilePixels::Arguments arguments = MetafilePixels::parse(options);
        QFile input;
        if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
            throw MetafilePixels::UnreadableError(QStringLiteral("Cannot read standard input"));
        const MetafileDocument document = MetafilePixels::read(input);
        if (arguments.sizeOnly) {
            // A size needs no fonts: the header says it.
            MetafilePixels::writeSize(document, arguments, STDOUT_FILENO);
            return PixelHelper::Drawn;
        }
        // Drawn without a display, but text needs the font database of a GUI application. Qt
        // sees none of the options: they are ours, not Qt's (-platform and the like).
        qputenv("QT_QPA_PLATFORM", "offscreen");
        leaveOutRuntimeDirectoryWarning();
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QGuiApplication app(qtArgc, qtArgv);
        MetafilePixels::draw(document, arguments, STDOUT_FILENO);
    } catch (const MetafilePixels::ArgumentError& error) {
        return refuse(error.message(), PixelHelper::BadArguments);
    } catch (const MetafilePixels::UnreadableError& error) {
        return refuse(error.message(), PixelHelper::Unreadable);
    } catch (const QuilloError& error) {
        return refuse(error.message(), PixelHelper::Refused);
    } catch (const std::bad_alloc&) {
        return refuse(QStringLiteral("Out of memory"), PixelHelper::Refused);
    }
    return PixelHelper::Drawn;
}
