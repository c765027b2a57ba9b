// SPDX-License-Identifier: LGPL-2.1-or-later
#include "imageformats/MetafileImageHandler.h"

#include "base/QuilloError.h"

#include <QFileDevice>
#include <QImageReader>
#include <QLoggingCategory>
#include <QVariant>
#include <algorithm>
#include <exception>

namespace {

// Answers an image reader's calls by loading the metafile once and measuring or drawing it from
// that kept document. Options only fill m_request; nothing is drawn until read() has worked out
// the image size, held it against the allocation limit and allocated the pixels. option(Size) and
// read() both get the picture's size from pictureSize(), so a clip rectangle chosen from the
// reported size fits what is drawn, provided the limit has not changed between the two calls.
Q_LOGGING_CATEGORY(metafileImages, "quillo.imageformats.metafile")

// What an image of this size takes as QImage lays it out, rows padded to 32 bits.
qint64 imageBytes(QSize size, QImage::Format format) {
    // Widened before multiplying, so a huge width cannot overflow int. At 24 bits, 3 pixels are 72
    // bits: (72 + 31) >> 5 is 3 words, so 12 bytes rather than 9.
    const qint64 bytesPerLine =
        ((qint64(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) >> 5) << 2;
    return bytesPerLine * size.height();
}

// The host's allocation limit in bytes; 0 means none.
qint64 allocationLimitBytes() {
    // A negative limit counts as none too. Widening comes before the shift from megabytes to
    // bytes.
    return qint64(std::max(0, QImageReader::allocationLimit())) << 20;
}

// Refuses an image beyond the host's allocation limit as Qt's own readers do
// (QImageIOHandler::allocateImage), before drawing anything.
void requireWithinAllocationLimit(QSize size, QImage::Format format) {
    const qint64 limit = allocationLimitBytes();
    const qint64 bytes = imageBytes(size, format);
    // An image exactly at the limit passes. The message rounds the need up: one byte over 256 MB
    // is reported as 257 MB, not as a puzzling 256.
    if (limit > 0 && bytes > limit)
        throw QuilloError(QStringLiteral("%1 x %2 pixels take %3 MB, beyond the allocation limit "
                                         "of %4 MB (QImageReader::allocationLimit)")
                              .arg(size.width())
                              .arg(size.height())
                              .arg((bytes + (1 << 20) - 1) >> 20)
                              .arg(limit >> 20));
}

} // namespace

QByteArray MetafileImageHandler::formatOf(QIODevice* device) {
    if (!device)
        return {};
    const auto format = MetafileImage::sniff(*device);
    if (!format)
        return {};
    return *format == MetafileDocument::Format::Emf ? QByteArrayLiteral("emf")
                                                    : QByteArrayLiteral("wmf");
}

bool MetafileImageHandler::canRead() const {
    // Once the document is loaded the device may have moved past the picture's start, so it is not
    // sniffed again.
    if (m_document)
        return true;
    const QByteArray format = formatOf(device());
    if (format.isEmpty())
        return false;
    setFormat(format);
    return true;
}

void MetafileImageHandler::fail(const QString& message) const {
    m_error = message;
    // The host program shows only that the image could not be read; the reason goes to its log.
    const auto* file = qobject_cast<const QFileDevice*>(device());
    // Only a file device has a name to log; for a buffer, or no device at all, the message stands
    // alone.
    if (file && !file->fileName().isEmpty())
        qCWarning(metafileImages, "%s: %s", qUtf8Printable(file->fileName()),
                  qUtf8Printable(message));
    else
        qCWarning(metafileImages, "%s", qUtf8Printable(message));
}

// True means only that work ran to its end. bad_alloc is caught before std::exception, its base,
// or its own message would never be used.
template <typename Work> bool MetafileImageHandler::guarded(Work work) const {
    // Nothing may throw into the host program.
    try {
        work();
        return true;
    } catch (const QuilloError& error) {
        fail(error.message());
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

const MetafileDocument* MetafileImageHandler::document() const {
    if (m_readAttempted)
        return m_document ? &*m_document : nullptr;
    // Set before loading, so that a failed load is not tried again on a device already partly
    // read. Later calls then return null and leave m_error as it is.
    m_readAttempted = true;
    if (!device()) {
        fail(QStringLiteral("No device to read from"));
        return nullptr;
    }
    // The result can be ignored: when loading throws, m_document stays empty, and that is what the
    // return tests.
    guarded([&] { m_document.emplace(MetafileDocument::fromDevice(*device())); });
    return m_document ? &*m_document : nullptr;
}

QSize MetafileImageHandler::pictureSize(const MetafileDocument& picture) {
    const QSize natural = picture.naturalSize();
    const qint64 limit = allocationLimitBytes();
    // With a 256 MB limit, 8192 x 8192 at four bytes a pixel takes exactly 268435456 bytes and is
    // kept; 10000 x 10000 takes 400000000 and is scaled down.
    if (limit <= 0 || imageBytes(natural, PixelFormat) <= limit)
        return natural;
    static_assert(PixelFormat == QImage::Format_ARGB32_Premultiplied,
                  "MetafileImage::defaultSize counts four bytes a pixel");
    return MetafileImage::defaultSize(natural, limit);
}

bool MetafileImageHandler::read(QImage* image) {
    const MetafileDocument* picture = document();
    if (!picture || !image)
        return false;
    return guarded([&] {
        MetafileImage::Request request = m_request;
        // Set on a copy at each read, so m_request keeps only what the host asked for and a
        // changed limit takes effect.
        request.pictureSize = pictureSize(*picture);
        const QSize size = MetafileImage::imageSize(*picture, request);
        requireWithinAllocationLimit(size, PixelFormat);
        // Drawing goes to a local image, so a failure part way leaves the caller's image
        // untouched.
        QImage drawn;
        if (!QImageIOHandler::allocateImage(size, PixelFormat, &drawn))
            throw QuilloError(QStringLiteral("Not enough memory for %1 x %2 pixels")
                                  .arg(size.width())
                                  .arg(size.height()));
        // This must be the same request that imageSize() measured, since drawn was allocated to
        // that size.
        MetafileImage::renderInto(*picture, request, drawn);
        *image = std::move(drawn);
    });
}

bool MetafileImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ScaledSize || option == ClipRect ||
           option == ScaledClipRect || option == ImageFormat;
}

QVariant MetafileImageHandler::option(ImageOption option) const {
    switch (option) {
    case Size:
        // Asking for the size may be what first reads the device. On failure the answer is an
        // invalid QVariant, with the reason in m_error.
        if (const MetafileDocument* picture = document())
            return pictureSize(*picture);
        return {};
    case ScaledSize:
        return m_request.scaledSize;
    case ClipRect:
        return m_request.clipRect;
    case ScaledClipRect:
        return m_request.scaledClipRect;
    case ImageFormat:
        return int(PixelFormat);
    default:
        return {};
    }
}

// Only stores the wish, so the options may come in any order but must be set before read(). A
// value that does not convert becomes an invalid size or rectangle; options not listed here are
// ignored.
void MetafileImageHandler::setOption(ImageOption option, const QVariant& value) {
    switch (option) {
    case ScaledSize:
        m_request.scaledSize = value.toSize();
        break;
    case ClipRect:
        m_request.clipRect = value.toRect();
        break;
    case ScaledClipRect:
        m_request.scaledClipRect = value.toRect();
        break;
    default:
        break;
    }
}
