// SPDX-License-Identifier: LGPL-2.1-or-later
#include "imageformats/MetafileImageHandler.h"

#include "base/QuilloError.h"

#include <QFileDevice>
#include <QLoggingCategory>
#include <QVariant>
#include <exception>

namespace {

Q_LOGGING_CATEGORY(metafileImages, "quillo.imageformats.metafile")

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

// A held document answers on its own: reading it may have moved the device on, so a second sniff
// could refuse a file already accepted.
bool MetafileImageHandler::canRead() const {
    if (m_document)
        return true;
    const QByteArray format = formatOf(device());
    if (format.isEmpty())
        return false;
    // Qt declares setFormat() const, so this const query can record the format it has just
    // recognised.
    setFormat(format);
    return true;
}

void MetafileImageHandler::fail(const QString& message) const {
    m_error = message;
    // The host program shows only that the image could not be read; the reason goes to its log.
    const auto* file = qobject_cast<const QFileDevice*>(device());
    if (file && !file->fileName().isEmpty())
        qCWarning(metafileImages, "%s: %s", qUtf8Printable(file->fileName()),
                  qUtf8Printable(message));
    else
        qCWarning(metafileImages, "%s", qUtf8Printable(message));
}

template <typename Work> bool MetafileImageHandler::guarded(Work work) const {
    // Nothing may throw into the host program.
    try {
        work();
        return true;
    } catch (const QuilloError& error) {
        fail(error.message());
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler has to stand before the general
        // one.
        fail(QStringLiteral("Out of memory"));
    } catch (const std::exception& error) {
        fail(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

const MetafileDocument* MetafileImageHandler::document() const {
    if (m_readAttempted)
        return m_document ? &*m_document : nullptr;
    // Set before the attempt so that a failed read is not repeated: later calls return null at
    // once and m_error keeps the reason.
    m_readAttempted = true;
    if (!device()) {
        fail(QStringLiteral("No device to read from"));
        return nullptr;
    }
    // fromDevice() runs before emplace() stores anything, so if it throws m_document stays empty.
    // That emptiness, not the result of guarded(), decides what is returned.
    guarded([&] { m_document.emplace(MetafileDocument::fromDevice(*device())); });
    return m_document ? &*m_document : nullptr;
}

// The document is kept between calls, so read() may be repeated and draws it with whatever request
// is set by then.
bool MetafileImageHandler::read(QImage* image) {
    const MetafileDocument* picture = document();
    if (!picture || !image)
        return false;
    // The assignment happens only after render() returns; if it throws, the caller's image is
    // untouched.
    return guarded([&] { *image = MetafileImage::render(*picture, m_request); });
}

bool MetafileImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ScaledSize || option == ClipRect ||
           option == ScaledClipRect || option == ImageFormat;
}

QVariant MetafileImageHandler::option(ImageOption option) const {
    switch (option) {
    case Size:
        // The size needs the document, so this may be the call that loads it. A failed load gives
        // an invalid QVariant.
        if (const MetafileDocument* picture = document())
            return picture->naturalSize();
        return {};
    case ScaledSize:
        return m_request.scaledSize;
    case ClipRect:
        return m_request.clipRect;
    case ScaledClipRect:
        return m_request.scaledClipRect;
    case ImageFormat:
        return int(QImage::Format_RGB32);
    default:
        return {};
    }
}

// Values are only stored here and take effect at the next read(), so the order of the calls does
// not matter.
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
