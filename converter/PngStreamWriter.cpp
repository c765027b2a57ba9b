// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PngStreamWriter.h"

#include "base/QuilloError.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QRect>
#include <csetjmp>
#include <png.h>

struct PngStreamWriter::Private {
    QIODevice& out;
    QSize size;
    bool opaque;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int rowsWritten = 0;
    QList<QRgb> row; // one row with its alpha no longer premultiplied

    QString error;

    Private(QIODevice& out, QSize size, bool opaque) : out(out), size(size), opaque(opaque) {}
    ~Private() { png_destroy_write_struct(&png, &info); }

    // Runs libpng calls; libpng leaves them by longjmp on an error, so they hold nothing that
    // needs destroying. False when libpng gave up (error says why).
    template <typename Calls> bool guarded(Calls calls) {
        if (setjmp(png_jmpbuf(png)))
            return false;
        calls();
        return true;
    }

    [[noreturn]] void fail() {
        throw QuilloError(error.isEmpty() ? QStringLiteral("Cannot write the PNG image") : error);
    }

    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<Private*>(png_get_error_ptr(png));
        if (self->error.isEmpty())
            self->error = QString::fromLatin1(message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void write(png_structp png, png_bytep data, size_t length) {
        auto* self = static_cast<Private*>(png_get_io_ptr(png));
        if (self->out.write(reinterpret_cast<const char*>(data), qint64(length)) !=
            qint64(length)) {
            self->error = self->out.errorString();
            png_longjmp(png, 1);
        }
    }
    static void flush(png_structp) {}
};

PngStreamWriter::PngStreamWriter(QIODevice& out, QSize size, int dotsPerMeter, Alpha alpha)
    : d(std::make_unique<Private>(out, size, alpha == Alpha::Opaque)) {
    d->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, d.get(), &Private::onError,
                                     &Private::onWarning);
    if (d->png)
        d->info = png_create_info_struct(d->png);
    if (!d->info)
        throw QuilloError(QStringLiteral("Not enough memory to write the PNG image"));
    Private* p = d.get();
    const bool written = p->guarded([p, size, dotsPerMeter] {
        png_set_write_fn(p->png, p, &Private::write, &Private::flush);
        png_set_IHDR(p->png, p->info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                     p->opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (dotsPerMeter > 0 && !p->opaque)
            png_set_pHYs(p->png, p->info, png_uint_32(dotsPerMeter), png_uint_32(dotsPerMeter),
                         PNG_RESOLUTION_METER);
        // Pictures of more than 16 million pixels come here, and the pixels within SVGs.
        // libpng tries all five filters on every row, half the time of writing them; the row
        // above alone compresses them about as well (metafiles are mostly flat areas), in half
        // the time. Within an SVG, the fastest compression costs a little size for much less
        // time.
        png_set_filter(p->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        if (p->opaque)
            png_set_compression_level(p->png, 1);
        png_write_info(p->png, p->info);
        // A QRgb is held as the bytes B, G, R, A on little-endian machines, and as A, R, G, B
        // on big-endian ones; an opaque one's alpha byte is left out.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            png_set_bgr(p->png);
            if (p->opaque)
                png_set_filler(p->png, 0, PNG_FILLER_AFTER);
        } else if (p->opaque) {
            png_set_filler(p->png, 0, PNG_FILLER_BEFORE);
        } else {
            png_set_swap_alpha(p->png);
        }
    });
    if (!written)
        d->fail();
}

PngStreamWriter::~PngStreamWriter() = default;

void PngStreamWriter::writeRows(const QImage& rows, int count) {
    writeRows(rows, QRect(0, 0, rows.width(), count));
}

void PngStreamWriter::writeRows(const QImage& image, const QRect& part) {
    const QImage::Format format =
        d->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (image.format() != format || part.width() != d->size.width() || part.height() < 0 ||
        part.left() < 0 || part.top() < 0 || part.left() + part.width() > image.width() ||
        part.top() + part.height() > image.height() ||
        part.height() > d->size.height() - d->rowsWritten)
        throw QuilloError(QStringLiteral("The rows do not fit the PNG image"));
    Private* p = d.get();
    if (!p->guarded([p, &image, &part] {
            const int width = part.width();
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const auto* pixels =
                    reinterpret_cast<const QRgb*>(image.constScanLine(y)) + part.left();
                if (p->opaque) {
                    png_write_row(p->png, reinterpret_cast<png_const_bytep>(pixels));
                    continue;
                }
                p->row.resize(width);
                for (int x = 0; x < width; ++x)
                    p->row[x] = qUnpremultiply(pixels[x]);
                png_write_row(p->png, reinterpret_cast<png_const_bytep>(p->row.constData()));
            }
        }))
        d->fail();
    d->rowsWritten += part.height();
}

void PngStreamWriter::finish() {
    if (d->rowsWritten != d->size.height())
        throw QuilloError(QStringLiteral("The PNG image lacks rows"));
    Private* p = d.get();
    if (!p->guarded([p] { png_write_end(p->png, p->info); }))
        d->fail();
}
