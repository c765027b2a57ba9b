// SPDX-License-Identifier: LGPL-2.1-or-later
#include "metafile/MetafileImage.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "metafile/PlaybackLimits.h"

#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The image to make and where the whole picture lies in it.
struct Layout {
    // The pixels to allocate: the visible part of the scaled picture, which can be far smaller
    // than the scaled whole.
    QSize image;
    // In image coordinates. When only a part is asked for, it starts at zero or negative
    // coordinates and reaches past the image, so drawing to it has to be clipped.
    QRect target;
};

// Narrows the request in two steps, first in picture pixels, then in scaled pixels. For a 200 x
// 100 picture, clipRect (50, 0, 100, 100) and scaledSize 200 x 200 give a scale of 2 each way, so
// the image is 200 x 200 and the target is (-100, 0), 400 x 200.
Layout layout(const MetafileDocument& document, const MetafileImage::Request& request) {
    const QRect whole(QPoint(0, 0),
                      request.pictureSize.isValid() ? request.pictureSize : document.naturalSize());
    const QRect part = request.clipRect.isNull() ? whole : request.clipRect & whole;
    if (part.isEmpty())
        throw QuilloError(QStringLiteral("The part asked for lies outside the picture"));
    // The default comes from the part, not the whole, so a small part of a huge picture keeps its
    // own pixels.
    const QSize scaled =
        request.scaledSize.isValid() ? request.scaledSize : MetafileImage::defaultSize(part.size());
    if (scaled.isEmpty())
        throw QuilloError(QStringLiteral("The size asked for is empty"));
    const QRect all(QPoint(0, 0), scaled);
    const QRect shown = request.scaledClipRect.isNull() ? all : request.scaledClipRect & all;
    if (shown.isEmpty())
        throw QuilloError(QStringLiteral("The part asked for lies outside the image"));
    // Only what is shown is allocated, so scaled itself may exceed the limits when scaledClipRect
    // cuts it down.
    if (!PictureLimits::within(shown.size()))
        throw QuilloError(QStringLiteral("%1 x %2 is beyond the largest image (%3 x %3, %4 pixels)")
                              .arg(shown.width())
                              .arg(shown.height())
                              .arg(PictureLimits::MaxDimension)
                              .arg(PictureLimits::MaxPixels));
    if (part == whole && shown == all)
        return {scaled, all};
    const double sx = double(scaled.width()) / part.width();
    const double sy = double(scaled.height()) / part.height();
    const double width = whole.width() * sx, height = whole.height() * sy;
    // Compared as doubles, before lround() and int could overflow on a tiny part at a huge scale.
    if (width > PlaybackLimits::MaxTargetSide || height > PlaybackLimits::MaxTargetSide)
        throw QuilloError(QStringLiteral("The part asked for is too small for its scale"));
    const QRect target(int(std::lround(-part.x() * sx)) - shown.x(),
                       int(std::lround(-part.y() * sy)) - shown.y(), int(std::lround(width)),
                       int(std::lround(height)));
    return {shown.size(), target};
}

} // namespace

namespace MetafileImage {

std::optional<MetafileDocument::Format> sniff(QIODevice& device) {
    if (!device.isReadable())
        return std::nullopt;
    return MetafileDocument::formatOf(device.peek(MetafileDocument::SniffBytes));
}

QSize defaultSize(QSize natural) {
    // Returning an empty size as it is also keeps the divisions below from dividing by zero.
    if (natural.isEmpty() || PictureLimits::within(natural))
        return natural;
    const double w = natural.width(), h = natural.height();
    // The square root is there because pixels grow with the square of the scale: a quarter of the
    // pixels means half of each side.
    const double scale = std::min({PictureLimits::MaxDimension / w, PictureLimits::MaxDimension / h,
                                   std::sqrt(double(PictureLimits::MaxPixels) / (w * h))});
    return QSize(std::max(1, int(std::floor(w * scale))), std::max(1, int(std::floor(h * scale))));
}

QSize defaultSize(QSize natural, qint64 maxBytes) {
    constexpr int BytesPerPixel = 4;
    const QSize within = defaultSize(natural);
    const qint64 maxPixels = maxBytes / BytesPerPixel;
    if (maxBytes <= 0 || within.isEmpty() || qint64(within.width()) * within.height() <= maxPixels)
        return within;
    // Scaled from the natural size, not from within, so that rounding happens once. For 400 x 100
    // and 10000 pixels the scale is sqrt(10000 / 40000) = 0.5, giving 200 x 50.
    const double w = natural.width(), h = natural.height();
    const double scale = std::sqrt(double(maxPixels) / (w * h));
    int width = std::max(1, int(std::floor(w * scale)));
    int height = std::max(1, int(std::floor(h * scale)));
    // Rounding may leave it a pixel over, and a side held at one pixel leaves it to the other:
    // the side furthest beyond its share gives way.
    while (qint64(width) * height > maxPixels) {
        // A budget of 1 to 3 bytes allows no pixel at all; the size then stays at 1 x 1 and the
        // loop breaks off.
        if (width > 1 && (height == 1 || width / w >= height / h))
            --width;
        else if (height > 1)
            --height;
        else
            break;
    }
    return QSize(width, height);
}

QSize imageSize(const MetafileDocument& document, const Request& request) {
    return layout(document, request).image;
}

QImage::Format pixelFormat(const Request& request) {
    return request.background == Background::Transparent ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32;
}

QImage render(const MetafileDocument& document, const Request& request) {
    // renderInto() works out the same layout again from the same request, so its size check holds
    // for this image.
    const QSize size = imageSize(document, request);
    QImage image(size, pixelFormat(request));
    if (image.isNull())
        throw QuilloError(QStringLiteral("Not enough memory for %1 x %2 pixels")
                              .arg(size.width())
                              .arg(size.height()));
    renderInto(document, request, image);
    return image;
}

void renderInto(const MetafileDocument& document, const Request& request, QImage& image) {
    const Layout planned = layout(document, request);
    // A layout is never empty, so a null image is refused here too.
    if (image.size() != planned.image)
        throw QuilloError(QStringLiteral("The image to draw into is %1 x %2, not %3 x %4")
                              .arg(image.width())
                              .arg(image.height())
                              .arg(planned.image.width())
                              .arg(planned.image.height()));
    const bool transparent = request.background == Background::Transparent;
    if (transparent && !image.hasAlphaChannel())
        throw QuilloError(
            QStringLiteral("The image to draw onto transparent has no alpha channel"));
    // A newly allocated QImage holds undefined pixels, so it must be filled before anything is
    // drawn over it.
    image.fill(transparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    // A part is drawn by playing the whole picture with a target larger than or shifted from the
    // image.
    if (planned.target != image.rect())
        painter.setClipRect(image.rect());
    document.play(painter, planned.target);
}

} // namespace MetafileImage
