// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CanvasClipboard.h"

#include "app/BackgroundWork.h"
#include "base/PictureLimits.h"
#include "document/BitmapGraphic.h"
#include "files/codecs/PictureFileCodec.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <chrono>

namespace {

const QString QtImageType = QStringLiteral("application/x-qt-image");
const QString PngType = QStringLiteral("image/png");

// The bytes Qt's own clipboard gives for an image type: the image written in the format the
// type names.
QByteArray encoded(const QImage& image, const QString& mimeType) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, mimeType.mid(mimeType.indexOf(QLatin1Char('/')) + 1).toLatin1().toUpper());
    return bytes;
}

template <typename T> bool isReady(const std::shared_future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The types another program's image is read in, in Qt's order: its own image type, then what
// Qt's readers read, PNG first.
QStringList readableImageTypes() {
    QStringList types{QtImageType, PngType};
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray& format : formats) {
        const QString type = QStringLiteral("image/") + QString::fromLatin1(format.toLower());
        if (!types.contains(type))
            types.append(type);
    }
    return types;
}

// A decoded image as the canvas holds it, within the picture limits.
QImage forCanvas(const QImage& image) {
    if (image.isNull() || !BitmapGraphic::withinLimits(image.size()))
        return {};
    return BitmapGraphic::fromForeignImage(image);
}

// Another program's image, refused by its header when it is beyond the picture limits.
QImage decodeForeign(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && !BitmapGraphic::withinLimits(size))
        return {};
    return forCanvas(reader.read());
}

// Qt's readers refuse images above 256 MB by default, a quarter of the largest picture.
void allowPictureSizedImages() {
    constexpr int limitMb = int((PictureLimits::MaxPixels * 4) >> 20) + 1;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < limitMb)
        QImageReader::setAllocationLimit(limitMb);
}

} // namespace

ClipboardImageData::ClipboardImageData(const QImage& image) : m_image(image) {
    setImageData(image);
    // The pool thread keeps what it needs; a copy replaced before its PNG is done drops it.
    auto promise = std::make_shared<std::promise<QByteArray>>();
    m_png = promise->get_future().share();
    QThreadPool::globalInstance()->start([promise, image] {
        try {
            promise->set_value(encoded(image, PngType));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
}

bool ClipboardImageData::isPngReady() const {
    return isReady(m_png);
}

QVariant ClipboardImageData::retrieveData(const QString& mimeType, QMetaType type) const {
    const bool imageBytes =
        type.id() == QMetaType::QByteArray &&
        (mimeType == QtImageType || mimeType.startsWith(QLatin1String("image/")));
    if (!imageBytes)
        return QMimeData::retrieveData(mimeType, type);
    // While the window paints, the clipboard may take this object away; the wait needs nothing
    // of it.
    QByteArray bytes;
    if (mimeType == QtImageType || mimeType == PngType) {
        const std::shared_future<QByteArray> png = m_png;
        if (!isReady(png))
            runKeepingWindowPainted([png] { png.wait(); });
        try {
            bytes = png.get();
        } catch (...) {
            // Nothing to give: Qt tries the image itself then, as for any other type.
        }
    } else if (QImageWriter::supportedMimeTypes().contains(mimeType.toLatin1())) {
        const QImage image = m_image;
        bytes = runKeepingWindowPainted([image, mimeType] { return encoded(image, mimeType); });
    }
    return bytes;
}

CanvasClipboard::CanvasClipboard(QClipboard* clipboard) : m_clipboard(clipboard) {}

void CanvasClipboard::copy(const QImage& picture) {
    if (picture.isNull())
        m_clipboard->clear();
    else
        m_clipboard->setMimeData(new ClipboardImageData(picture));
}

QImage CanvasClipboard::paste() const {
    return imageFrom(m_clipboard->mimeData());
}

QImage CanvasClipboard::imageFrom(const QMimeData* data) {
    if (!data)
        return {};
    if (const auto* own = qobject_cast<const ClipboardImageData*>(data))
        return forCanvas(own->image());
    // Another program's image comes as bytes, fetched here (the clipboard lives on this
    // thread) and decoded beside the window; an image held in memory (a drop's) is taken as it
    // is.
    QByteArray bytes;
    for (const QString& type : readableImageTypes()) {
        if (data->hasFormat(type)) {
            bytes = data->data(type);
            if (!bytes.isEmpty())
                break;
        }
    }
    if (!bytes.isEmpty()) {
        allowPictureSizedImages();
        return runKeepingWindowPainted([bytes] { return decodeForeign(bytes); });
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        return runKeepingWindowPainted([image] { return forCanvas(image); });
    }
    if (data->hasUrls() && data->urls().size() == 1 && data->urls().first().isLocalFile()) {
        // A picture file copied in a file manager, decoded as an open at image size would.
        const QString path = data->urls().first().toLocalFile();
        return runKeepingWindowPainted([path] {
            const auto graphic = PictureFileCodec::decode(path);
            return BitmapGraphic::fromForeignImage(BitmapGraphic::fromGraphic(*graphic));
        });
    }
    return {};
}
