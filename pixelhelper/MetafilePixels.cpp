// SPDX-License-Identifier: LGPL-2.1-or-later
#include "pixelhelper/MetafilePixels.h"

#include "base/PictureLimits.h"
#include "pixelhelper/PixelHelperProtocol.h"

#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// Turns command-line options into a request, settles the size of the image it makes, and writes a
// fixed header, with or without pixels after it, to a file descriptor. Everything parse accepts
// travels in one Arguments value, which writeSize and draw both pass through checkedImageSize
// before their first byte goes out. An image that is too large is therefore refused with the
// output still empty. Failures leave as exceptions whose type tells a wrong option or an
// unreadable file from the rest. The assertions stop the build if the limits compiled into the
// client drift from the player's.
static_assert(PixelHelper::MaxDimension == PictureLimits::MaxDimension);
static_assert(PixelHelper::MaxPixels == PictureLimits::MaxPixels);
static_assert(PixelHelper::MaxMetafileBytes == PictureLimits::MaxMetafileBytes);

namespace MetafilePixels {

namespace {

// An empty text or a value beyond int is refused, but a sign is not: "-5" passes, so a caller that
// needs a range checks it itself.
int number(const QString& text, const QString& option) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw ArgumentError(QStringLiteral("%1 takes whole numbers, not \"%2\"").arg(option, text));
    return value;
}

// "10,20,300" fails on the count of parts; "10,,300,200" has four parts and fails in number on the
// empty one.
QRect rect(const QString& value, const QString& option) {
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw ArgumentError(QStringLiteral("%1 takes X,Y,WIDTH,HEIGHT").arg(option));
    return QRect(number(parts[0], option), number(parts[1], option), number(parts[2], option),
                 number(parts[3], option));
}

void writeAll(int output, const char* data, qint64 size) {
    while (size > 0) {
        // A write may take fewer bytes than it is offered, so the loop moves on by what was really
        // taken. Each call offers at most 1 MiB: 2.5 MiB need at least three.
        const ssize_t done = ::write(output, data, size_t(std::min<qint64>(size, 1 << 20)));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            throw QuilloError(QStringLiteral("Cannot write the pixels: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
        data += done;
        size -= done;
    }
}

// The struct goes out just as it lies in memory and the client reads it into the same struct, so
// both must be built with one layout.
void writeHeader(const MetafileDocument& document, QSize image, int output) {
    PixelHelper::Header header{};
    std::memcpy(header.magic, PixelHelper::Magic, sizeof header.magic);
    header.naturalWidth = quint32(document.naturalSize().width());
    header.naturalHeight = quint32(document.naturalSize().height());
    header.width = quint32(image.width());
    header.height = quint32(image.height());
    writeAll(output, reinterpret_cast<const char*>(&header), sizeof header);
}

} // namespace

Arguments parse(const QStringList& options) {
    Arguments arguments;
    bool limitGiven = false;
    for (const QString& option : options) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        // Without an equals sign the index is -1 and left returns the whole text, so "--size-only"
        // is its own name. The tests on equals below send "--size-only=1" and a bare "--clip" to
        // the unknown argument error.
        const QString name = option.left(equals);
        const QString value = equals < 0 ? QString() : option.mid(equals + 1);
        if (name == u"--size-only" && equals < 0) {
            arguments.sizeOnly = true;
        } else if (name == u"--max-bytes" && equals >= 0) {
            bool ok = false;
            arguments.maxImageBytes = value.toLongLong(&ok);
            if (!ok || arguments.maxImageBytes <= 0)
                throw ArgumentError(QStringLiteral("--max-bytes takes a positive number"));
            limitGiven = true;
        } else if (name == u"--scaled-size" && equals >= 0) {
            const QStringList parts = value.split(QLatin1Char('x'));
            if (parts.size() != 2)
                throw ArgumentError(QStringLiteral("--scaled-size takes WIDTHxHEIGHT"));
            arguments.request.scaledSize = QSize(number(parts[0], name), number(parts[1], name));
            // isValid refuses negative sides only, so a zero passes this point.
            if (!arguments.request.scaledSize.isValid())
                throw ArgumentError(QStringLiteral("--scaled-size takes a size"));
        } else if (name == u"--clip" && equals >= 0) {
            arguments.request.clipRect = rect(value, name);
        } else if (name == u"--scaled-clip" && equals >= 0) {
            arguments.request.scaledClipRect = rect(value, name);
        } else {
            throw ArgumentError(QStringLiteral("unknown argument \"%1\" (the file comes on "
                                               "standard input)")
                                    .arg(option));
        }
    }
    // The starting limit of 0 would refuse every image to be drawn, so the caller has to state
    // one.
    if (!limitGiven)
        throw ArgumentError(QStringLiteral("--max-bytes is needed"));
    return arguments;
}

MetafileDocument read(QIODevice& input) {
    try {
        return MetafileDocument::fromDevice(input);
    } catch (const QuilloError& error) {
        // The new type sets a file that cannot be read apart from a later failure to draw or write
        // it.
        throw UnreadableError(error.message());
    }
}

QSize checkedImageSize(const MetafileDocument& document, const Arguments& arguments) {
    const QSize size = MetafileImage::imageSize(document, arguments.request);
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, more than an int holds. The
    // byte limit is left out for a size-only request, which sends no pixels.
    const qint64 bytes = qint64(size.width()) * size.height() * PixelHelper::BytesPerPixel;
    if (!arguments.sizeOnly && bytes > arguments.maxImageBytes)
        throw QuilloError(QStringLiteral("%1 x %2 pixels take %3 bytes, more than the %4 the "
                                         "reader takes")
                              .arg(size.width())
                              .arg(size.height())
                              .arg(bytes)
                              .arg(arguments.maxImageBytes));
    return size;
}

void writeSize(const MetafileDocument& document, const Arguments& arguments, int output) {
    writeHeader(document, checkedImageSize(document, arguments), output);
}

void draw(const MetafileDocument& document, const Arguments& arguments, int output) {
    const QSize size = checkedImageSize(document, arguments);
    MetafileImage::Request request = arguments.request;
    request.background = MetafileImage::Background::Transparent;
    // The client's buffers take four bytes a pixel in this order, alpha last and not multiplied
    // in.
    QImage image = MetafileImage::render(document, request);
    // Same depth, so converted where it lies: straight red, green, blue, alpha bytes.
    image.convertTo(QImage::Format_RGBA8888);
    // The pixels go out below as one run and the client counts width x 4 bytes to a row, so any
    // padding would shift all later rows. For a width of 3 each row must be exactly 12 bytes.
    if (image.size() != size || image.bytesPerLine() != qsizetype(size.width()) * 4)
        throw QuilloError(QStringLiteral("The image came out in another shape than planned"));
    // Written only after the drawing has succeeded, so a failed drawing sends no header that
    // promises pixels.
    writeHeader(document, size, output);
    writeAll(output, reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

} // namespace MetafilePixels
