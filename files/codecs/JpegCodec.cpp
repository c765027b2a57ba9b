// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/JpegCodec.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
// jpeglib.h first: jerror.h relies on its types.
#include <jerror.h>
#include <memory>
#include <sys/mman.h>

// libjpeg reports fatal errors through error_exit, which by default calls exit(). Ours longjmps
// back into the small function that started the libjpeg calls; that function holds no C++
// objects with destructors, so nothing is skipped, and the C++ caller throws afterwards.

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings (corrupt data, premature end) would go to stderr; the picture is used as decoded.
void outputMessage(j_common_ptr) {}

void initErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
}

// Large decoded pictures go into memory the kernel may back with huge pages: with 4 KiB pages the
// first touch of each page costs as much as decoding it, and a 24-megapixel picture is 18000
// pages. The QImage unmaps the memory when its last copy goes.
constexpr qsizetype HugePage = qsizetype(2) << 20;

void unmapImage(void* info) {
    auto* mapping = static_cast<std::pair<void*, size_t>*>(info);
    munmap(mapping->first, mapping->second);
    delete mapping;
}

QImage allocateRgb888(int width, int height) {
    const qsizetype bytesPerLine = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype bytes = bytesPerLine * height;
    if (bytes < 4 * HugePage)
        return QImage(width, height, QImage::Format_RGB888);
    // Over-map by one huge page so the pixels can start on a huge-page boundary.
    const size_t length = size_t(bytes + HugePage);
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return QImage(width, height, QImage::Format_RGB888);
    const quintptr aligned = (quintptr(base) + HugePage - 1) & ~quintptr(HugePage - 1);
    madvise(reinterpret_cast<void*>(aligned), size_t(bytes), MADV_HUGEPAGE);
    std::pair<void*, size_t>* mapping = nullptr;
    try {
        mapping = new std::pair<void*, size_t>(base, length);
    } catch (...) {
        munmap(base, length);
        throw;
    }
    return QImage(reinterpret_cast<uchar*>(aligned), width, height, bytesPerLine,
                  QImage::Format_RGB888, unmapImage, mapping);
}

// Rows handed to libjpeg per call; libjpeg works in blocks of 8 or 16 rows.
constexpr int RowBatch = 16;

// A picture in several scans (progressive, or a component a scan) keeps every coefficient until
// its last scan: 128 bytes for each 8 x 8 block of each component, allocated before a scan is
// read. Each block takes at least one bit of the file (its DC code; a fraction of one with
// arithmetic coding), so a file of n bytes holds at most about 8 n blocks: beyond 64 n, and
// beyond what any small picture needs, the header claims what its file cannot hold.
constexpr qint64 MaxBlocksPerByte = 64;
constexpr qint64 CoefficientBytesAlwaysAllowed = qint64(64) << 20;

bool claimsMoreBlocksThanItsFile(jpeg_decompress_struct* cinfo, qint64 fileBytes) {
    if (!jpeg_has_multiple_scans(cinfo))
        return false;
    qint64 blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        blocks +=
            qint64(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
    return blocks * 128 > CoefficientBytesAlwaysAllowed && blocks > fileBytes * MaxBlocksPerByte;
}

enum class Outcome { Done, LibraryError, TooLarge, OutOfMemory };

// Everything between the setjmp and the end of decoding. Only trivially destructible locals and
// pointers live here; the image is written through a pointer into the caller's frame.
// libjpeg's smallest scale, 1/8 to 1, whose result still covers the picture fitted into the
// bound: the IDCT then makes the fewer pixels itself, and a huge picture never exists at full size.
void chooseScale(jpeg_decompress_struct* cinfo, QSize claimed, QSize fitInto) {
    if (fitInto.isEmpty())
        return;
    const QSize wanted = claimed.scaled(fitInto, Qt::KeepAspectRatio).boundedTo(claimed);
    for (const int denominator : {8, 4, 2}) {
        const auto covers = [denominator](int full, int want) {
            return (qint64(full) + denominator - 1) / denominator >= want;
        };
        if (covers(claimed.width(), wanted.width()) && covers(claimed.height(), wanted.height())) {
            cinfo->scale_num = 1;
            cinfo->scale_denom = unsigned(denominator);
            return;
        }
    }
}

Outcome decodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, const QByteArray* bytes,
                   QSize fitInto, QImage* out, QSize* claimed) {
    if (setjmp(err->jump))
        return Outcome::LibraryError;

    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->constData()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(cinfo, TRUE);

    *claimed = QSize(int(std::min<JDIMENSION>(cinfo->image_width, 0x7FFFFFFF)),
                     int(std::min<JDIMENSION>(cinfo->image_height, 0x7FFFFFFF)));
    if (!PictureLimits::within(*claimed) || claimsMoreBlocksThanItsFile(cinfo, bytes->size()))
        return Outcome::TooLarge;

    // libjpeg converts grey and YCbCr to RGB itself; CMYK and YCCK come out as CMYK and are
    // converted below.
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo->do_block_smoothing = TRUE;
    chooseScale(cinfo, *claimed, fitInto);

    jpeg_start_decompress(cinfo);
    const int width = int(cinfo->output_width);
    const int height = int(cinfo->output_height);
    *out = allocateRgb888(width, height);
    if (out->isNull())
        return Outcome::OutOfMemory;

    if (!cmyk) {
        JSAMPROW rows[RowBatch];
        while (cinfo->output_scanline < cinfo->output_height) {
            const int first = int(cinfo->output_scanline);
            const int count = std::min(RowBatch, height - first);
            for (int i = 0; i < count; ++i)
                rows[i] = out->scanLine(first + i);
            jpeg_read_scanlines(cinfo, rows, JDIMENSION(count));
        }
    } else {
        // The row buffer belongs to libjpeg's pool and goes with jpeg_destroy.
        JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                        JPOOL_IMAGE, JDIMENSION(width) * 4, 1);
        // Adobe's files store CMYK inverted (255 = no ink); others store ink amounts.
        const bool inverted = cinfo->saw_Adobe_marker;
        while (cinfo->output_scanline < cinfo->output_height) {
            const int y = int(cinfo->output_scanline);
            if (jpeg_read_scanlines(cinfo, buffer, 1) != 1)
                break;
            const JSAMPLE* src = buffer[0];
            uchar* dst = out->scanLine(y);
            for (int x = 0; x < width; ++x, src += 4, dst += 3) {
                const int c = inverted ? src[0] : 255 - src[0];
                const int m = inverted ? src[1] : 255 - src[1];
                const int yl = inverted ? src[2] : 255 - src[2];
                const int k = inverted ? src[3] : 255 - src[3];
                dst[0] = uchar((c * k + 127) / 255);
                dst[1] = uchar((m * k + 127) / 255);
                dst[2] = uchar((yl * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return Outcome::Done;
}

// Streams the compressed data to a device through a small buffer, as a file writer would.
struct DeviceDestination {
    jpeg_destination_mgr pub;
    QIODevice* device;
    bool writeFailed;
    JOCTET buffer[64 * 1024];
};

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<DeviceDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof dest->buffer;
}

void flushDestination(j_compress_ptr cinfo, size_t count) {
    auto* dest = reinterpret_cast<DeviceDestination*>(cinfo->dest);
    if (dest->device->write(reinterpret_cast<const char*>(dest->buffer), qint64(count)) !=
        qint64(count)) {
        dest->writeFailed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

boolean emptyDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<DeviceDestination*>(cinfo->dest);
    flushDestination(cinfo, sizeof dest->buffer);
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<DeviceDestination*>(cinfo->dest);
    flushDestination(cinfo, sizeof dest->buffer - dest->pub.free_in_buffer);
}

// Where encodeFrom sends its output: libjpeg's memory destination, or a device.
struct Destination {
    unsigned char** buffer;
    unsigned long* size;
    DeviceDestination* device;
};

Outcome encodeFrom(jpeg_compress_struct* cinfo, ErrorManager* err, const QImage* image,
                   const Destination* destination) {
    if (setjmp(err->jump))
        return Outcome::LibraryError;

    jpeg_create_compress(cinfo);
    if (destination->device) {
        DeviceDestination* dest = destination->device;
        dest->pub.init_destination = initDestination;
        dest->pub.empty_output_buffer = emptyDestination;
        dest->pub.term_destination = termDestination;
        cinfo->dest = &dest->pub;
    } else {
        jpeg_mem_dest(cinfo, destination->buffer, destination->size);
    }
    cinfo->image_width = JDIMENSION(image->width());
    cinfo->image_height = JDIMENSION(image->height());
    if (image->format() == QImage::Format_RGB32) {
        // The display's format goes in as it is: libjpeg takes the colour bytes and skips the
        // fourth, which gives the same data as a 24-bit copy without making one.
        cinfo->input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        cinfo->in_color_space = JCS_EXT_BGRX;
#else
        cinfo->in_color_space = JCS_EXT_XRGB;
#endif
    } else {
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, JpegCodec::Quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);

    JSAMPROW rows[RowBatch];
    const int height = image->height();
    while (cinfo->next_scanline < cinfo->image_height) {
        const int first = int(cinfo->next_scanline);
        const int count = std::min(RowBatch, height - first);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(image->constScanLine(first + i));
        jpeg_write_scanlines(cinfo, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(cinfo);
    return Outcome::Done;
}

QString libraryMessage(const ErrorManager& err) {
    return QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(err.message));
}

} // namespace

namespace {

// The pixels as libjpeg takes them: the display's format and 24-bit RGB as they are, anything
// else as a 24-bit copy.
QImage encoderInput(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw QuilloError(QStringLiteral("Cannot write an empty JPEG image"));
    if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_RGB888)
        return source;
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

// Runs the encoder and cleans up on every way out; true when it finished.
bool runEncoder(const QImage& image, const Destination& destination, ErrorManager& err) {
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    initErrors(err);
    cinfo.err = &err.pub;
    Outcome outcome;
    try {
        outcome = encodeFrom(&cinfo, &err, &image, &destination);
    } catch (...) {
        jpeg_destroy_compress(&cinfo);
        throw;
    }
    jpeg_destroy_compress(&cinfo);
    return outcome == Outcome::Done;
}

} // namespace

QByteArray JpegCodec::encode(const QImage& source) {
    const QImage image = encoderInput(source);
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const Destination destination{&buffer, &size, nullptr};
    const bool done = runEncoder(image, destination, err);
    // The memory destination's buffer outlives jpeg_destroy and is ours to free.
    QByteArray bytes;
    if (done)
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    if (!done)
        throw QuilloError(libraryMessage(err));
    return bytes;
}

void JpegCodec::encode(const QImage& source, QIODevice& device) {
    const QImage image = encoderInput(source);
    ErrorManager err;
    auto dest = std::make_unique<DeviceDestination>();
    dest->device = &device;
    dest->writeFailed = false;
    const Destination destination{nullptr, nullptr, dest.get()};
    if (!runEncoder(image, destination, err))
        throw QuilloError(dest->writeFailed ? device.errorString() : libraryMessage(err));
}

QImage JpegCodec::decode(const QByteArray& bytes) {
    return decode(bytes, QSize());
}

QImage JpegCodec::decode(const QByteArray& bytes, QSize fitInto) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager err;
    initErrors(err);
    cinfo.err = &err.pub;
    QImage image;
    QSize claimed;

    Outcome outcome;
    try {
        outcome = decodeInto(&cinfo, &err, &bytes, fitInto, &image, &claimed);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    // Safe on a struct that was never created: it only frees what the memory manager holds.
    jpeg_destroy_decompress(&cinfo);
    switch (outcome) {
    case Outcome::Done:
        return image;
    case Outcome::TooLarge:
        throw QuilloError(QStringLiteral("The JPEG image is too large (%1 x %2 pixels)")
                              .arg(claimed.width())
                              .arg(claimed.height()));
    case Outcome::OutOfMemory:
        throw std::bad_alloc();
    case Outcome::LibraryError:
        break;
    }
    throw QuilloError(libraryMessage(err));
}
