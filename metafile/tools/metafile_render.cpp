// metafile-render INPUT OUTPUT.png [WIDTH HEIGHT]
// Renders an EMF or WMF file onto white, at its natural size or at the given one, and prints the
// natural size. Needs no display: it runs on the offscreen platform unless QT_QPA_PLATFORM names
// another. Exit status: 0 done, 1 the file could not be read, drawn or written, 2 bad arguments.

#include "base/CommandLineTool.h"
#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>
#include <new>
#include <optional>

namespace {

constexpr int Failed = 1, BadArguments = 2;

void printUsage(FILE* to = stderr) {
    std::fprintf(to, "usage: metafile-render INPUT OUTPUT.png [WIDTH HEIGHT]\n"
                     "Renders an EMF or WMF file to PNG at its natural size or WIDTH x "
                     "HEIGHT pixels.\n");
}

void printError(const QString& message) {
    std::fprintf(stderr, "metafile-render: %s\n", qUtf8Printable(message));
}

// A positive pixel count, or nothing.
std::optional<int> parseLength(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value > 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // Fonts need a platform; the offscreen one needs no display server.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    leaveOutRuntimeDirectoryWarning();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 &&
        (args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (args.size() != 3 && args.size() != 5) {
        printUsage();
        return BadArguments;
    }
    const QString input = args[1], output = args[2];
    std::optional<QSize> asked;
    if (args.size() == 5) {
        const auto width = parseLength(args[3]), height = parseLength(args[4]);
        if (!width || !height) {
            printError(QStringLiteral("WIDTH and HEIGHT must be positive whole numbers"));
            printUsage();
            return BadArguments;
        }
        asked = QSize(*width, *height);
        if (!PictureLimits::within(*asked)) {
            printError(QStringLiteral("%1 x %2 is beyond the largest image (%3 x %3, %4 pixels)")
                           .arg(asked->width())
                           .arg(asked->height())
                           .arg(PictureLimits::MaxDimension)
                           .arg(PictureLimits::MaxPixels));
            return BadArguments;
        }
    }
    if (QImageWriter::imageFormatsForMimeType("image/png").isEmpty()) {
        printError(QStringLiteral("this Qt cannot write PNG files"));
        return Failed;
    }
    try {
        const MetafileDocument document = MetafileDocument::fromFile(input);
        const QSize natural = document.naturalSize();
        std::printf("%d x %d\n", natural.width(), natural.height());
        std::fflush(stdout);
        if (!asked)
            document.requireDrawableAtNaturalSize();
        const QSize size = asked.value_or(natural);
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            printError(QStringLiteral("not enough memory for %1 x %2 pixels")
                           .arg(size.width())
                           .arg(size.height()));
            return Failed;
        }
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            document.play(painter, QRect(QPoint(0, 0), size));
        }
        QImageWriter writer(output, "png");
        if (!writer.write(image)) {
            printError(QStringLiteral("cannot write \"%1\": %2").arg(output, writer.errorString()));
            return Failed;
        }
    } catch (const QuilloError& e) {
        // Name the file once, where the message does not already.
        printError(e.message().contains(input) ? e.message()
                                               : QStringLiteral("%1: %2").arg(input, e.message()));
        return Failed;
    } catch (const std::bad_alloc&) {
        printError(QStringLiteral("%1: out of memory").arg(input));
        return Failed;
    }
    return 0;
}
