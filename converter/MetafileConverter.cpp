// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/MetafileConverter.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "converter/MemoryBudget.h"
#include "converter/PixelPatches.h"
#include "converter/PngStreamWriter.h"
#include "converter/SvgOutputFilter.h"
#include "converter/SvgTextJoiner.h"
#include "metafile/MetafileImage.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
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

// Turns a metafile into PNG, SVG or PDF. convertFile is the whole path: it takes the format from
// the output's name, loads the document, settles the size and has write fill a file that replaces
// the old one only on success. PNG is rendered as one image or, for large sizes, streamed by
// writeBands. SVG and PDF first get the vectors through playVectors, then the images that
// PixelPatches::Renderer yields, laid over them.
constexpr double NaturalDpi = 96;

QuilloError beyondLimits(QSize size) {
    return QuilloError(QStringLiteral("%1 x %2 is beyond the largest image (%3 x %3, %4 pixels)")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(PictureLimits::MaxDimension)
                           .arg(PictureLimits::MaxPixels));
}

// Keeps the result between 1 and 2^30, so that a thin picture does not lose a side and the cast to
// int cannot overflow. A side of 3 scaled by 0.1 rounds to 0 and becomes 1.
int scaledSide(qint64 side, double by) {
    return int(std::clamp<double>(std::round(side * by), 1, 1 << 30));
}

// Plays the picture as vectors onto painter's device, on white; the painter is left without
// transform or clip.
void playVectors(const MetafileDocument& document, QPainter& painter, QSize size) {
    // A painter that fails to begin on its device does not throw; being inactive is the only sign
    // of it.
    if (!painter.isActive())
        throw QuilloError(QStringLiteral("Cannot start drawing the output"));
    const QRect target(QPoint(0, 0), size);
    // Bitmaps keep their pixels: PDF would otherwise store them as JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.fillRect(target, Qt::white);
    document.play(painter, target);
    // The PDF branch of write goes on drawing with this painter in output pixels, so no transform
    // or clip of the document may carry over.
    painter.resetTransform();
    painter.setClipping(false);
}

// Writes base64 of what it is given to out, three bytes at a time as they come.
class Base64Writer : public QIODevice {
public:
    explicit Base64Writer(QIODevice& out) : m_out(out) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    // Writes the last bytes, padded. Throws QuilloError.
    void finish() {
        // At most two bytes are left here, as writeData sends out every whole group of three.
        put(m_pending.toBase64());
        m_pending.clear();
        if (!m_error.isEmpty())
            throw QuilloError(m_error);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_pending.append(data, size);
        // Three bytes make four characters, and a shorter group gets padding, which may stand only
        // at the very end. With 1 byte pending and 4 arriving, 5 / 3 * 3 = 3 go out and 2 wait for
        // the next call.
        const qsizetype whole = m_pending.size() / 3 * 3;
        put(QByteArrayView(m_pending).first(whole).toByteArray().toBase64());
        m_pending.remove(0, whole);
        return m_error.isEmpty() ? size : -1;
    }

private:
    // Keeps the first error and writes nothing after it; writeData then reports -1, and finish
    // throws the kept text.
    void put(const QByteArray& text) {
        if (m_error.isEmpty() && !text.isEmpty() && m_out.write(text) != text.size())
            m_error = m_out.errorString();
    }

    QIODevice& m_out;
    QByteArray m_pending;
    QString m_error;
};

// Writes part of pixels as an SVG image element at its place in the output, a PNG within it.
// Qt's SVG writer would hold it whole as base64 in UTF-16 until the end, compressed harder.
void writeSvgImage(QIODevice& out, const QImage& pixels, const QRect& part, QPoint at) {
    const QByteArray start =
        QStringLiteral("<image x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                       "preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
                       "xlink:href=\"data:image/png;base64,")
            .arg(at.x())
            .arg(at.y())
            .arg(part.width())
            .arg(part.height())
            .toLatin1();
    if (out.write(start) != start.size())
        throw QuilloError(out.errorString());
    Base64Writer base64(out);
    PngStreamWriter png(base64, part.size(), 0, PngStreamWriter::Alpha::Opaque);
    png.writeRows(pixels, part);
    // The PNG is finished first: whatever it still writes must reach base64 before the padding
    // ends the text.
    png.finish();
    base64.finish();
    if (out.write("\"/>\n") != 4)
        throw QuilloError(out.errorString());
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
        // The image is reused from band to band and replaced only for a shorter last one.
        // Assigning a null image first frees the old pixels, so that two bands are not held at
        // once.
        if (band.height() != height) {
            band = QImage();
            band = QImage(size.width(), height, MetafileImage::pixelFormat(pngRequest(size)));
            if (band.isNull())
                throw QuilloError(QStringLiteral("Not enough memory for %1 x %2 pixels")
                                      .arg(size.width())
                                      .arg(height));
        }
        // A reused band still holds the rows before it, and a new QImage starts with undefined
        // pixels.
        band.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the band's rows are read.
            QPainter painter(&band);
            // Row top of the picture lands on row 0 of the band, while the target stays the full
            // size so that every band has the same scale.
            painter.translate(0, -top);
            document.play(painter, target);
        }
        png.writeRows(band, height);
    }
    png.finish();
}

} // namespace

int MetafileConverter::bandRows(QSize size) {
    // An invalid QSize is -1 x -1, hence the lower bound of 0 on the rows returned.
    if (size.isEmpty() || qint64(size.width()) * size.height() <= BandPixels)
        return std::max(size.height(), 0);
    // At 10000 pixels wide, 16777216 / 10000 = 1677 rows are cut down to 26 * 64 = 1664, so a
    // height of 4000 is drawn as 1664, 1664 and 672. Beyond a width of 262144 the rounding gives
    // 0, and the floor of 64 keeps the loop in writeBands advancing.
    return int(std::max<qint64>(64, BandPixels / size.width() / 64 * 64));
}

std::optional<MetafileConverter::Format> MetafileConverter::formatOf(const QString& fileName) {
    // Only what follows the last dot counts: a.svg.png is a PNG.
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
    // The natural sides are divisors below, so neither may be 0 past this point.
    if (natural.isEmpty())
        return {};
    // A natural 400 x 300 with a width of 200 gives the factor 0.5 and 200 x 150. With no size
    // asked and 192 dpi the factor is 2, and 800 x 600 goes to defaultSize.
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
                             QIODevice& out, MemoryBudget* memory) {
    switch (format) {
    // Eight bytes are reserved for each pixel, up to BandPixels: 1000 x 1000 takes 8000000, and a
    // banded picture 8 * 16777216 = 134217728, which is all of a batch's ImageMemory. They are
    // held until the branch ends, encoding included.
    case Format::Png: {
        // The image or band, and the writer's copy of its rows.
        const MemoryBudget::Reservation reserved =
            memory ? memory->reserve(8 * std::min(qint64(size.width()) * size.height(), BandPixels))
                   : MemoryBudget::Reservation();
        // PNG gives its resolution in pixels per metre: 96 / 0.0254 rounds to 3780.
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
        // The generator writes to joined, joined to filtered and filtered to out. They are
        // finished in that same direction, with the images added between the two.
        SvgOutputFilter filtered(out);
        SvgTextJoiner joined(filtered);
        QSvgGenerator svg;
        svg.setOutputDevice(&joined);
        svg.setSize(size);
        // One user unit is one output pixel, so images placed by their pixel position line up with
        // the vectors.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dpi);
        // Qt's SVG writer leaves clipping out: where drawing reaches beyond its clip, pixels
        // too. The images are pieces of each patch, unclipped, as few as cover its areas.
        PixelPatches::Renderer pixels(
            document, svg, size, false, memory,
            [](const PixelPatches::Patch& patch, const QImage& image) {
                // The markup is collected in memory because it can go into the output only once
                // the vectors are complete.
                QByteArray markup;
                QBuffer buffer(&markup);
                buffer.open(QIODevice::WriteOnly);
                for (const QRect& piece : PixelPatches::pieces(patch.areas))
                    writeSvgImage(buffer, image, piece.translated(-patch.bounds.topLeft()),
                                  piece.topLeft());
                return markup;
            });
        {
            // Qt's SVG writer puts its document out when painting ends, so this scope must close
            // before joined is finished.
            QPainter painter(&svg);
            playVectors(document, painter, size);
        }
        if (!joined.finish())
            throw QuilloError(out.errorString());
        // Later elements of an SVG paint over earlier ones: put just before the root's end, the
        // images cover the vectors under them.
        QIODevice& markup = filtered.beforeRootEnd();
        while (const auto drawn = pixels.next())
            if (markup.write(drawn->markup) != drawn->markup.size())
                throw QuilloError(markup.errorString());
        filtered.finish();
        return filtered.leftOut();
    }
    case Format::Pdf: {
        QPdfWriter pdf(&out);
        pdf.setCreator(QStringLiteral("metafile-render"));
        pdf.setResolution(dpi);
        // PDF pages are measured in points, 72 to the inch: 960 pixels at 96 dpi are 10 inches, or
        // 720 points. ExactMatch keeps Qt from swapping the size for a standard paper size close
        // to it.
        const QSizeF points = QSizeF(size) * 72.0 / dpi;
        pdf.setPageLayout(
            QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF()));
        PixelPatches::Renderer pixels(document, pdf, size, true, memory);
        // Declared after pdf and pixels, the painter is destroyed before them, also when an
        // exception leaves the branch.
        QPainter painter(&pdf);
        playVectors(document, painter, size);
        while (const auto drawn = pixels.next()) {
            // One image clipped to the patch's areas: pieces side by side would show seams
            // where viewers smooth their edges.
            painter.setClipRegion(drawn->patch.areas);
            painter.drawImage(drawn->patch.bounds.topLeft(), drawn->pixels);
        }
        painter.end();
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
    // The name, the document and the size are settled before the output is opened, so an error in
    // any of them leaves an existing output untouched.
    const MetafileDocument document = MetafileDocument::fromFile(input);
    const QSize size = outputSize(document.naturalSize(), options);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        throw QuilloError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), file.errorString()));
    int leftOut = 0;
    try {
        leftOut = write(document, *format, size, options.dpi, file, options.memory);
    } catch (const QuilloError& error) {
        // Drops what was written, so an existing output keeps its content. Other exceptions pass
        // through, and QSaveFile then discards its data when destroyed without a commit.
        file.cancelWriting();
        throw QuilloError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), error.message()));
    }
    // commit also fails when an earlier write to the file did, so an error that write did not
    // report still surfaces here.
    if (!file.commit())
        throw QuilloError(QStringLiteral("Cannot write \"%1\". %2")
                              .arg(QDir::toNativeSeparators(output), file.errorString()));
    return {document.naturalSize(), leftOut};
}
