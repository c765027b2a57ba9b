// SPDX-License-Identifier: LGPL-2.1-or-later
#include "Qt5MetafileImageHandler.h"

#include "pixelhelper/PixelHelperClient.h"

#include <QFileDevice>
#include <QImage>
#include <QLoggingCategory>
#include <QVariant>
#include <algorithm>

namespace {

// Reads the whole metafile into m_bytes once and hands those bytes to PixelHelper::run, which
// measures or draws them; nothing here interprets the records. read() passes the stored options
// along with a callback that allocates the image once its dimensions are known, while option(Size)
// asks for the measurements alone. Either run fills m_naturalSize, which later size queries reuse.
Q_LOGGING_CATEGORY(metafileImages, "quillo.imageformats.metafile")

PixelHelper::Rect toRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

QByteArray Qt5MetafileImageHandler::formatOf(QIODevice* device) {
    if (!device || !device->isReadable())
        return {};
    // Peeking leaves the position alone, so readBytes() still gets the file from its first byte. A
    // short file gives a shorter head, passed on with its true length.
    const QByteArray head = device->peek(PixelHelper::SniffBytes);
    switch (PixelHelper::formatOf(reinterpret_cast<const unsigned char*>(head.constData()),
                                  size_t(head.size()))) {
    case PixelHelper::Format::Emf:
        return QByteArrayLiteral("emf");
    case PixelHelper::Format::Wmf:
        return QByteArrayLiteral("wmf");
    case PixelHelper::Format::None:
        break;
    }
    return {};
}

bool Qt5MetafileImageHandler::canRead() const {
    // After readBytes() the device stands at its end and would no longer be recognised. True here
    // means the bytes are held, not that they can be drawn.
    if (m_bytesOk)
        return true;
    const QByteArray format = formatOf(device());
    if (format.isEmpty())
        return false;
    setFormat(format);
    return true;
}

void Qt5MetafileImageHandler::fail(const QString& message) const {
    m_error = message;
    // The host shows only that the image could not be read; the reason goes to its log.
    const auto* file = qobject_cast<const QFileDevice*>(device());
    if (file && !file->fileName().isEmpty())
        qCWarning(metafileImages, "%s: %s", qUtf8Printable(file->fileName()),
                  qUtf8Printable(message));
    else
        qCWarning(metafileImages, "%s", qUtf8Printable(message));
}

bool Qt5MetafileImageHandler::readBytes() const {
    if (m_bytesRead)
        return m_bytesOk;
    // Set first, so that the device is read once whatever the outcome; after a failure later calls
    // return false at once, as m_bytesOk stays false.
    m_bytesRead = true;
    QIODevice* from = device();
    if (!from || !from->isReadable()) {
        fail(QStringLiteral("No device to read from"));
        return false;
    }
    // A longer stream is refused as soon as it passes the limit, as the Qt 6 plug-in does.
    const qint64 limit = PixelHelper::MaxMetafileBytes;
    // Refuses an oversized file before reading it. A sequential device cannot tell its size ahead,
    // so the loop below checks the running total as well.
    if (!from->isSequential() && from->size() - from->pos() > limit) {
        fail(QStringLiteral("The metafile is too large"));
        return false;
    }
    for (;;) {
        // Asks for at most 1 MiB, and never for more than one byte past the limit. That extra byte
        // tells a stream that ends exactly at the limit, where this read comes back empty, from a
        // longer one. The count never reaches zero, because passing the limit returns below.
        const QByteArray piece = from->read(std::min<qint64>(limit + 1 - m_bytes.size(), 1 << 20));
        if (piece.isEmpty())
            break;
        m_bytes += piece;
        if (m_bytes.size() > limit) {
            m_bytes.clear();
            fail(QStringLiteral("The metafile is too large"));
            return false;
        }
    }
    m_bytesOk = true;
    return true;
}

bool Qt5MetafileImageHandler::read(QImage* image) {
    if (!image || !readBytes())
        return false;
    PixelHelper::Request request;
    // An unset size is invalid, and the request then keeps its default width and height.
    if (m_scaledSize.isValid()) {
        request.scaledWidth = m_scaledSize.width();
        request.scaledHeight = m_scaledSize.height();
    }
    // isNull() is true only when width and height are both 0, so a rectangle of 0 x 5 is still
    // passed on.
    if (!m_clipRect.isNull())
        request.clip = toRect(m_clipRect);
    if (!m_scaledClipRect.isNull())
        request.scaledClip = toRect(m_scaledClipRect);
    QImage drawn;
    // Called from within run() with the dimensions to allocate. It assigns drawn by reference, so
    // drawn has to outlive the run and must not be copied before the pixels are written, or the
    // pointer from bits() could go stale.
    const auto allocate = [&](int width, int height) -> PixelHelper::Destination {
        drawn = QImage(width, height, QImage::Format_RGBA8888);
        // An empty destination reports that the image could not be allocated.
        if (drawn.isNull())
            return {};
        return {drawn.bits(), size_t(drawn.bytesPerLine())};
    };
    const PixelHelper::Result result =
        PixelHelper::run({}, m_bytes.constData(), size_t(m_bytes.size()), request, allocate);
    // The caller's image is assigned only after this test, so a failed run leaves it unchanged.
    if (!result.ok()) {
        fail(QString::fromStdString(result.error));
        return false;
    }
    m_naturalSize = QSize(result.naturalWidth, result.naturalHeight);
    *image = drawn;
    return true;
}

bool Qt5MetafileImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ScaledSize || option == ClipRect ||
           option == ScaledClipRect || option == ImageFormat;
}

QVariant Qt5MetafileImageHandler::option(ImageOption option) const {
    switch (option) {
    case Size:
        // A failed run is not remembered: the next query runs the helper again on the same bytes.
        if (!m_naturalSize && readBytes()) {
            // The helper reads the header and draws nothing.
            PixelHelper::Request request;
            request.sizeOnly = true;
            const PixelHelper::Result result =
                PixelHelper::run({}, m_bytes.constData(), size_t(m_bytes.size()), request);
            if (!result.ok()) {
                fail(QString::fromStdString(result.error));
                return {};
            }
            m_naturalSize = QSize(result.naturalWidth, result.naturalHeight);
        }
        // Still empty when the bytes could not be read; readBytes() has then set the error, on its
        // first attempt.
        return m_naturalSize ? QVariant(*m_naturalSize) : QVariant();
    case ScaledSize:
        return m_scaledSize;
    case ClipRect:
        return m_clipRect;
    case ScaledClipRect:
        return m_scaledClipRect;
    case ImageFormat:
        // Must stay the format that read() allocates, since hosts are told it before any image
        // exists.
        return int(QImage::Format_RGBA8888);
    default:
        return {};
    }
}

// Takes effect at the next read(). As m_bytes is kept, changing an option and reading again
// redraws without touching the device.
void Qt5MetafileImageHandler::setOption(ImageOption option, const QVariant& value) {
    switch (option) {
    case ScaledSize:
        m_scaledSize = value.toSize();
        break;
    case ClipRect:
        m_clipRect = value.toRect();
        break;
    case ScaledClipRect:
        m_scaledClipRect = value.toRect();
        break;
    default:
        break;
    }
}
