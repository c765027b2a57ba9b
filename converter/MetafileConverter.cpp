// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/MetafileConverter.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "converter/PixelAreaRecorder.h"
#include "converter/PngStreamWriter.h"
#include "converter/SvgOutputFilter.h"
#include "converter/SvgTextJoiner.h"
#include "metafile/MetafileImage.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegion>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

namespace {

constexpr double NaturalDpi = 96;

QuilloError beyondLimits(QSize size) {
    return QuilloError(QStringLiteral("%1 x %2 is beyond the largest image (%3 x %3, %4 pixels)")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(PictureLimits::MaxDimension)
                           .arg(PictureLimits::MaxPixels));
}

int scaledSide(qint64 side, double by) {
    return int(std::clamp<double>(std::round(side * by), 1, 1 << 30));
}

// Plays the picture as vectors, then lays the image of the picture over the areas that the
// output cannot draw as an image would (PixelAreaRecorder).
void drawVectors(const MetafileDocument& document, QPaintDevice& device, QSize size,
                 bool clipsItself) {
    const QRect target(QPoint(0, 0), size);
    PixelAreaRecorder recorder(device, clipsItself);
    {
        QPainter painter(&recorder);
        document.play(painter, target);
    }
    const QRegion pixelAreas = recorder.pixelAreas() & target;
    QPainter painter(&device);
    if (!painter.isActive())
        throw QuilloError(QStringLiteral("Cannot start drawing the output"));
    // Bitmaps keep their pixels: PDF would otherwise store them as JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.fillRect(target, Qt::white);
    document.play(painter, target);
    if (!pixelAreas.isEmpty()) {
        const QImage pixels = MetafileImage::render(document, {size, {}, {}});
        painter.resetTransform();
        if (clipsItself) {
            // One image clipped to the areas: pieces side by side would show seams where
            // viewers smooth their edges.
            const QRect bounds = pixelAreas.boundingRect();
            painter.setClipRegion(pixelAreas);
            painter.drawImage(bounds.topLeft(), pixels.copy(bounds));
        } else {
            painter.setClipping(false);
            for (const QRect& area : pixelAreas)
                painter.drawImage(area.topLeft(), pixels.copy(area));
        }
    }
    painter.end();
}

// PNGs keep an alpha channel: transparent where nothing is drawn.
MetafileImage::Request pngRequest(QSize size) {
    return {size, {}, {}, MetafileImage::Background::Transparent};
}

// Draws the picture band by band, each band played into an image of its rows alone (the player
// draws only what lies over its device), and streams the rows out. Each band replays the file.
void writeBands(const MetafileDocument& document, QSize size, int dotsPerMeter, QIODevice& out) {
    const int rows = MetafileConverter::bandRows(size);
    const QRect target(QPoint(0, 0), size);
    PngStreamWriter png(out, size, dotsPerMeter);
    QImage band;
    for (int top = 0; top < size.height(); top += rows) {
        const int height = std::min(rows, size.height() - top);
        if (band.height() != height) {
            band = QImage();
            band = QImage(size.width(), height, MetafileImage::pixelFormat(pngRequest(size)));
            if (band.isNull())
                throw QuilloError(QStringLiteral("Not enough memory for %1 x %2 pixels")
                                      .arg(size.width())
                                      .arg(height));
        }
        band.fill(Qt::transparent);
        {
            QPainter painter(&band);
            painter.translate(0, -top);
            document.play(painter, target);
        }
        png.writeRows(band, height);
    }
    png.finish();
}

} // namespace

int MetafileConverter::bandRows(QSize size) {
    if (size.isEmpty() || qint64(size.width()) * size.height() <= BandPixels)
        return std::max(size.height(), 0);
    return int(std::max<qint64>(64, BandPixels / size.width() / 64 * 64));
}

std::optional<MetafileConverter::Format> MetafileConverter::formatOf(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"png")
        return Format::Png;
    if (suffix == u"svg")
        return Format::Svg;
    if (suffix == u"pdf")
        return Format::Pdf;
    return std::nullopt;
}

QString MetafileConverter::extensionOf(Format format) {
    switch (format) {
    case Format::Svg:
        return QStringLiteral("svg");
    case Format::Pdf:
        return QStringLiteral("pdf");
    case Format::Png:
        break;
    }
    return QStringLiteral("png");
}

QSize MetafileConverter::outputSize(QSize natural, const Options& options) {
    if (natural.isEmpty())
        return {};
    QSize size;
    if (options.width && options.height)
        size = QSize(*options.width, *options.height);
    else if (options.width)
        size = QSize(*options.width,
                     scaledSide(natural.height(), double(*options.width) / natural.width()));
    else if (options.height)
        size = QSize(scaledSide(natural.width(), double(*options.height) / natural.height()),
                     *options.height);
    else
        // No size asked: the natural size at the resolution, the largest within the limits.
        return MetafileImage::defaultSize(
            options.dpi == NaturalDpi
                ? natural
                : QSize(scaledSide(natural.width(), options.dpi / NaturalDpi),
                        scaledSide(natural.height(), options.dpi / NaturalDpi)));
    if (!PictureLimits::within(size))
        throw beyondLimits(size);
    return size;
}

int MetafileConverter::write(const MetafileDocument& document, Format format, QSize size, int dpi,
                             QIODevice& out) {
    switch (format) {
    case Format::Png: {
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        if (bandRows(size) < size.height()) {
            writeBands(document, size, dotsPerMeter, out);
            break;
        }
        QImage image = MetafileImage::render(document, pngRequest(size));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        QImageWriter writer(&out, "png");
        if (!writer.write(image))
            throw QuilloError(writer.errorString());
        break;
    }
    case Format::Svg: {
        SvgOutputFilter filtered(out);
        SvgTextJoiner joined(filtered);
        QSvgGenerator svg;
        svg.setOutputDevice(&joined);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dpi);
        // Qt's SVG writer leaves clipping out.
        drawVectors(document, svg, size, false);
        if (!joined.finish())
            throw QuilloError(out.errorString());
        filtered.finish();
        return filtered.leftOut();
    }
    case Format::Pdf: {
        QPdfWriter pdf(&out);
        pdf.setCreator(QStringLiteral("metafile-render"));
        pdf.setResolution(dpi);
        const QSizeF points = QSizeF(size) * 72.0 / dpi;
        pdf.setPageLayout(
            QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        drawVectors(document, pdf, size, true);
        break;
    }
    }
    return 0;
}

MetafileConverter::Converted MetafileConverter::convertFile(const QString& input,
                                                            const QString& output,
                                                            const Options& options) {
    const auto format = formatOf(output);
    if (!format)
        throw QuilloError(
            QStringLiteral("Cannot tell the format of \"%1\": name it .png, .svg or .pdf")
                .arg(QDir::toNativeSeparators(output)));
    const MetafileDocument document = MetafileDocument::fromFile(input);
    const QSize size = outputSize(document.naturalSize(), options);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        throw QuilloError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), file.errorString()));
    int leftOut = 0;
    try {
        leftOut = write(document, *format, size, options.dpi, file);
    } catch (const QuilloError& error) {
        file.cancelWriting();
        throw QuilloError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), error.message()));
    }
    if (!file.commit())
        throw QuilloError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), file.errorString()));
    return {document.naturalSize(), leftOut};
}
