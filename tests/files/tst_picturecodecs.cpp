// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "document/BitmapGraphic.h"
#include "document/RasterGraphic.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/JpegCodec.h"
#include "files/codecs/MetafileCodec.h"
#include "files/codecs/PictureFileCodec.h"
#include "files/codecs/RasterFileCodec.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/MetafileBuilders.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstdio>
#include <jpeglib.h>

namespace {

// The spaces only group the digits for reading and are removed before decoding, so hex("00 0101")
// gives three bytes.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Low byte first, as BMP, ICO and DIB headers store their numbers: 0x0028 becomes 28 00. JPEG
// fields are the other way round and use the big-endian helpers of Qt.
void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// 3 x 2 pixels: red, green, blue over white, black, #123456. The odd width pads every row.
const QRgb Fixture[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                            {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(0x12, 0x34, 0x56)}};

// Every format starts from the same RGB32 pixels, so the expected bytes of the different depths
// describe one picture.
QImage fixture(QImage::Format format) {
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, Fixture[y][x]);
    return image.convertToFormat(format);
}

// The colour table holds the six fixture colours in reading order and pixel (x, y) has index y * 3
// + x, so the indices run from 0 to 5 and the expected file bytes are known. A conversion would
// choose its own table order.
QImage indexedFixture() {
    QImage image(3, 2, QImage::Format_Indexed8);
    image.setColorTable(
        {Fixture[0][0], Fixture[0][1], Fixture[0][2], Fixture[1][0], Fixture[1][1], Fixture[1][2]});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, uint(y * 3 + x));
    return image;
}

// Rows 1 0 1 / 0 1 1 over bytes that start all ones, so stray bits past the width would show.
QImage monoFixture(QImage::Format format) {
    QImage image(3, 2, format);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    const int bits[2][3] = {{1, 0, 1}, {0, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, uint(bits[y][x]));
    return image;
}

// The seed fixes the picture, so a failure repeats with the same pixels. The OR sets the alpha
// byte to opaque, because random bits would land there too.
QImage noiseImage(int width, int height, QImage::Format format, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image.convertToFormat(format);
}

// A smooth picture: JPEG reproduces it closely.
QImage gradientImage(int width, int height) {
    // Red grows with x and green with y, while blue stays at 128. The division keeps both below
    // 255: at width 24 the last column has 23 * 255 / 24 = 244.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

// The JPEG segments up to the first scan: marker -> payload (without the length field), in order.
QList<QPair<int, QByteArray>> jpegSegments(const QByteArray& jpeg) {
    QList<QPair<int, QByteArray>> segments;
    // Skips the two bytes of the start-of-image marker, which has no length field.
    qsizetype at = 2;
    // A segment needs two marker bytes and two length bytes. The walk ends quietly where fewer are
    // left or where no 0xFF stands, so broken data gives a short list and no read past the end.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int marker = uchar(jpeg[at + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. A length of 16
        // therefore means 14 bytes of payload from at + 4, and the next segment at at + 18.
        const int length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        segments.append({marker, jpeg.mid(at + 4, length - 2)});
        // The scan header is recorded before the loop stops. Entropy-coded data without a length
        // follows it, so the walk cannot go on from there.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

// A JPEG written straight through libjpeg in a colour space or a scan order our encoder never
// produces.
QByteArray libjpegEncode(int width, int height, J_COLOR_SPACE space, int components,
                         const QByteArray& pixel, bool progressive = false) {
    // Writes one pixel value over the whole picture. The pixel must hold as many bytes as there
    // are components. With the default error manager a libjpeg error ends the process, so this
    // helper is only for valid input.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may replace the buffer as it grows, so buffer and size are
    // final only after jpeg_finish_compress. The memory comes from malloc and is freed by the
    // caller.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so the colour space has to be set before this call
    // and the progressive scan script after it.
    jpeg_set_defaults(&cinfo);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // All rows are equal, so one row is built and handed to libjpeg again for each line. The
    // const_cast is only for the signature: the encoder reads the samples.
    const QByteArray row = pixel.repeated(width);
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(const_cast<char*>(row.constData()))};
    for (int y = 0; y < height; ++y)
        jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied before libjpeg's buffer is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// A progressive JPEG whose one scan holds the block averages of every component: what a
// progressive file shows before its detail arrives.
QByteArray progressiveAveragesOnly(const QImage& image) {
    // JCS_RGB expects three bytes per pixel in the order red, green, blue, which is the memory
    // layout of RGB888.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // One scan with three components, indices 0, 1 and 2. Coefficients 0 to 0 means the averages
    // alone, and the two zeros after them mean full precision with no later refinement.
    const jpeg_scan_info averages = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
    // The script replaces the one in the defaults, so it is set after jpeg_set_defaults and before
    // the compression starts. Only its address is stored, so the array has to live until the end.
    cinfo.scan_info = &averages;
    cinfo.num_scans = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// libjpeg's own decode into RGB at full size with its defaults, block smoothing on or off.
QImage libjpegDecode(const QByteArray& jpeg, bool blockSmoothing) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // The source is read in place, not copied, so the byte array must stay alive and unchanged
    // until decoding is finished.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header sets the decoding defaults, so both choices go between jpeg_read_header
    // and jpeg_start_decompress. Set earlier, they would be overwritten.
    cinfo.out_color_space = JCS_RGB;
    cinfo.do_block_smoothing = blockSmoothing ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    // The output size is final once decompression has started.
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Rows are asked for one at a time because QImage pads each to a multiple of four bytes,
        // which libjpeg knows nothing about.
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// One icon entry as a DIB: a solid colour, an all-opaque AND mask, and for 32 bits a transparent
// top-left pixel.
QByteArray iconDib(int size, int bits, QRgb colour) {
    // The parts follow the order of an icon's DIB: a 40-byte header, the colour table for 8 bits,
    // the colour rows from the bottom up, then the mask rows. No file header stands in front.
    QByteArray dib;
    put32(dib, 40);
    put32(dib, quint32(size));
    put32(dib, quint32(size * 2)); // colour rows and mask rows
    put16(dib, 1);
    put16(dib, quint16(bits));
    // Compression, image size, two resolutions and two colour counts. A used-colour count of zero
    // stands for the full table, so the 8-bit branch has to write all 256 entries.
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    // Rows are padded to four bytes: 32 pixels of 8 bits give (256 + 31) / 32 * 4 = 32 bytes, and
    // 16 pixels of 32 bits give 64.
    const int colourRow = (size * bits + 31) / 32 * 4;
    if (bits == 8) {
        put32(dib, 0); // index 0: black
        // Table entries are blue, green, red and an unused byte. The colour is entry 1, the index
        // that every pixel below uses; 254 black entries complete the table.
        dib.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        dib.append('\0');
        dib.append(QByteArray(254 * 4, '\0'));
        for (int y = 0; y < size; ++y)
            dib += QByteArray(size, '\1') + QByteArray(colourRow - size, '\0');
    } else {
        // Counting y down writes the bottom row first, so the corner pixel at (0, 0) starts the
        // last row written. Masking its top byte sets the alpha to 0 and leaves its colour.
        for (int y = size - 1; y >= 0; --y)
            for (int x = 0; x < size; ++x)
                put32(dib, x == 0 && y == 0 ? (colour & 0xffffffu) : colour);
    }
    // The mask has one bit per pixel, again in rows of whole four-byte units: 48 pixels take 8
    // bytes, not 6. Zero bits mean opaque.
    const int maskRow = (size + 31) / 32 * 4;
    dib += QByteArray(maskRow * size, '\0');
    return dib;
}

// One picture of an icon file. The colour needs its alpha at 255, as qRgb gives it, because a
// 32-bit entry stores that byte as it stands.
struct IconEntry {
    int size;
    int bits;
    QRgb colour;
};

QByteArray icoFile(const QList<IconEntry>& entries) {
    QByteArray head, body;
    // The icon file header: a reserved zero, type 1 for icons and the number of entries.
    put16(head, 0);
    put16(head, 1);
    put16(head, quint16(entries.size()));
    // The pictures start after the 6-byte header and one 16-byte directory entry each: with two
    // entries the first begins at 6 + 32 = 38. The offset then grows by each DIB's size, so head
    // and body must be filled in the same order.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const IconEntry& entry : entries) {
        const QByteArray dib = iconDib(entry.size, entry.bits, entry.colour);
        // Width and height have one byte each. A size of 256 would become 0, which is how the
        // format writes 256.
        head.append(char(entry.size & 0xff)).append(char(entry.size & 0xff));
        head.append('\0').append('\0');
        put16(head, 1);
        put16(head, quint16(entry.bits));
        put32(head, quint32(dib.size()));
        put32(head, offset);
        offset += quint32(dib.size());
        body += dib;
    }
    return head + body;
}

// Gives the message of the QuilloError that the call throws, or an empty string when it returns
// normally, so a comparison with a text also fails when nothing is thrown. Other exceptions pass
// through.
template <typename F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const QuilloError& e) {
        return e.message();
    }
    return {};
}

} // namespace

// QTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the test of the same name, which then runs once per row.
class TestPictureCodecs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bmpBytes_data();
    void bmpBytes();
    void bmpRoundTrip_data();
    void bmpRoundTrip();
    void bmpEmptyImageThrows();
    void bmpRefusals_data();
    void bmpRefusals();
    void bmpDecoding_data();
    void bmpDecoding();

    void jpegHeader();
    void jpegInputFormatsEncodeAlike();
    void jpegRoundTrip_data();
    void jpegRoundTrip();
    void jpegColourSpaces_data();
    void jpegColourSpaces();
    void jpegBadData_data();
    void jpegBadData();
    void jpegTruncatedScanStillEnds();
    void jpegProgressiveIsBlockSmoothed();
    void jpegOversizeRefused();
    void jpegScansBeyondTheirFileRefused();

    void iconPicksLargest_data();
    void iconPicksLargest();

    void fileKinds_data();
    void fileKinds();
    void fileErrors();
    void largeMetafileOpensOnlyToBeScaled();
    void metafileCloneSharesPicture();
};

// The sizes in the headers can be checked by hand: 14 + 40 bytes of headers make offset 54 = 0x36,
// and two rows of three 32-bit pixels add 24 for a file of 78 = 0x4e bytes.
void TestPictureCodecs::bmpBytes_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("expected");

    // File header, info header, colour table, then the bottom row first.
    QTest::newRow("32-bit")
        << fixture(QImage::Format_RGB32)
        << hex("424d 4e000000 0000 0000 36000000"
               "28000000 03000000 02000000 0100 2000 00000000 18000000 00000000 00000000"
               "00000000 00000000"
               "ffffff00 00000000 56341200"
               "0000ff00 00ff0000 ff000000");
    QTest::newRow("32-bit with alpha: unused byte 0")
        << fixture(QImage::Format_ARGB32)
        << hex("424d 4e000000 0000 0000 36000000"
               "28000000 03000000 02000000 0100 2000 00000000 18000000 00000000 00000000"
               "00000000 00000000"
               "ffffff00 00000000 56341200"
               "0000ff00 00ff0000 ff000000");
    // Three pixels take 9 bytes and each row is padded to 12, so the file is as long as the 32-bit
    // one.
    QTest::newRow("24-bit")
        << fixture(QImage::Format_RGB888)
        << hex("424d 4e000000 0000 0000 36000000"
               "28000000 03000000 02000000 0100 1800 00000000 18000000 00000000 00000000"
               "00000000 00000000"
               "ffffff 000000 563412 000000"
               "0000ff 00ff00 ff0000 000000");
    // Only the six colours in use are written, at four bytes each: the pixels start at 54 + 24 =
    // 78 = 0x4e, and two rows of three indices and one padding byte make 86 = 0x56.
    QTest::newRow("8-bit")
        << indexedFixture()
        << hex("424d 56000000 0000 0000 4e000000"
               "28000000 03000000 02000000 0100 0800 00000000 08000000 00000000 00000000"
               "06000000 00000000"
               "0000ff00 00ff0000 ff000000 ffffff00 00000000 56341200"
               "03040500"
               "00010200");
    // The bits stand at the high end of the byte: 1 0 1 gives 0xa0 and 0 1 1 gives 0x60, with the
    // bottom row first. A set bit among the unused ones, which start as ones in the image, would
    // change these bytes.
    const QByteArray mono = hex("424d 46000000 0000 0000 3e000000"
                                "28000000 03000000 02000000 0100 0100 00000000 08000000"
                                "00000000 00000000 02000000 00000000"
                                "00000000 ffffff00"
                                "60000000"
                                "a0000000");
    QTest::newRow("1-bit") << monoFixture(QImage::Format_Mono) << mono;
    // This format keeps the leftmost pixel in the lowest bit, so the writer has to reverse each
    // byte to reach the same file.
    QTest::newRow("1-bit LSB first") << monoFixture(QImage::Format_MonoLSB) << mono;
    // 5-6-5 pixels carry their channel masks; 5-5-5 is what plain 16 bits mean.
    const QImage redGreen = fixture(QImage::Format_RGB32).copy(0, 0, 2, 1);
    // Three four-byte masks follow the info header, which moves the pixels to 54 + 12 = 66 = 0x42.
    // Red 0xf800 is stored as 00 f8 and green 0x07e0 as e0 07.
    QTest::newRow("16-bit 5-6-5") << redGreen.convertToFormat(QImage::Format_RGB16)
                                  << hex("424d 46000000 0000 0000 42000000"
                                         "28000000 02000000 01000000 0100 1000 03000000 04000000"
                                         "00000000 00000000 00000000 00000000"
                                         "00f80000 e0070000 1f000000"
                                         "00f8e007");
    // No masks are written here: the pixels start at 0x36, with red 0x7c00 as 00 7c and green
    // 0x03e0 as e0 03.
    QTest::newRow("16-bit 5-5-5") << redGreen.convertToFormat(QImage::Format_RGB555)
                                  << hex("424d 3a000000 0000 0000 36000000"
                                         "28000000 02000000 01000000 0100 1000 00000000 04000000"
                                         "00000000 00000000 00000000 00000000"
                                         "007ce003");
    // Formats without a BMP depth of their own are written at 32 bits.
    QTest::newRow("ARGB4444 as 32-bit")
        << redGreen.convertToFormat(QImage::Format_ARGB4444_Premultiplied)
        << hex("424d 3e000000 0000 0000 36000000"
               "28000000 02000000 01000000 0100 2000 00000000 08000000 00000000 00000000"
               "00000000 00000000"
               "0000ff00 00ff0000");
}

void TestPictureCodecs::bmpBytes() {
    QFETCH(QImage, image);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex text, so a failure shows readable bytes.
    QCOMPARE(BmpWriter::encode(image).toHex(' '), expected.toHex(' '));
}

// A width of 37 needs row padding at three of the four depths: 111 bytes grow to 112 at 24 bits,
// 37 to 40 at 8 bits and 5 to 8 at 1 bit.
void TestPictureCodecs::bmpRoundTrip_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage::Format>("format");

    QTest::newRow("32-bit") << noiseImage(37, 19, QImage::Format_RGB32, 1) << QImage::Format_RGB32;
    QTest::newRow("24-bit") << noiseImage(37, 19, QImage::Format_RGB888, 2)
                            << QImage::Format_RGB888;
    // 200 colours instead of 256, so the shorter table has to survive too. The red values differ
    // from entry to entry, so no two entries are the same colour.
    QImage indexed(37, 19, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 200; ++i)
        palette.append(qRgb(i, 255 - i, (i * 7) & 0xff));
    indexed.setColorTable(palette);
    QRandomGenerator random(3);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, random.bounded(200));
    QTest::newRow("8-bit") << indexed << QImage::Format_Indexed8;
    QTest::newRow("1-bit") << noiseImage(37, 19, QImage::Format_Mono, 4) << QImage::Format_Mono;
}

void TestPictureCodecs::bmpRoundTrip() {
    QFETCH(QImage, image);
    QFETCH(QImage::Format, format);
    const QImage decoded = RasterFileCodec::decodeBmp(BmpWriter::encode(image));
    QCOMPARE(decoded.format(), format);
    // Colours alone would also match if the table were reordered together with the indices, so
    // both are compared as stored. Only the 37 index bytes of a row count; the padding after them
    // has no defined value.
    if (format == QImage::Format_Indexed8) {
        QCOMPARE(decoded.colorTable(), image.colorTable());
        for (int y = 0; y < image.height(); ++y)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(decoded.constScanLine(y)), 37),
                     QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), 37));
    }
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32),
             image.convertToFormat(QImage::Format_RGB32));
}

// A null image has no pixels to describe, and both encoders must refuse it with an exception
// instead of returning an empty file.
void TestPictureCodecs::bmpEmptyImageThrows() {
    QVERIFY_THROWS_EXCEPTION(QuilloError, BmpWriter::encode(QImage()));
    QVERIFY_THROWS_EXCEPTION(QuilloError, JpegCodec::encode(QImage()));
}

void TestPictureCodecs::bmpRefusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // Exactly 54 bytes: a well-formed file header and info header for 100000 x 100000 pixels at 24
    // bits, without any pixel data. The message has to name the size, so the dimensions are judged
    // before the missing data.
    QByteArray huge("BM");
    put32(huge, 54);
    put32(huge, 0);
    put32(huge, 54);
    for (quint32 v : {40u, 100000u, 100000u})
        put32(huge, v);
    put16(huge, 1);
    put16(huge, 24);
    for (int i = 0; i < 6; ++i)
        put32(huge, 0);
    QTest::newRow("100000 x 100000 header") << huge << "too large";
    QTest::newRow("garbage") << QByteArray("not a bitmap at all") << "Invalid bitmap";
    QTest::newRow("empty") << QByteArray() << "Invalid bitmap";
    // 20 bytes hold the 14-byte file header and only the first 6 bytes of the info header.
    QTest::newRow("truncated header")
        << BmpWriter::encode(fixture(QImage::Format_RGB32)).left(20) << "Invalid bitmap";
}

void TestPictureCodecs::bmpRefusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // When nothing is thrown the text is empty and does not contain the message, so an accepted
    // file fails the test.
    QVERIFY2(errorOf([&] { RasterFileCodec::decodeBmp(bytes); }).contains(message),
             qPrintable(message));
}

void TestPictureCodecs::bmpDecoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Null: refused as an invalid bitmap.
    QTest::addColumn<QImage>("expected");
    // For refused rows the format is only a filler: the test returns before it looks at it.
    QTest::addColumn<int>("format");

    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const int indexed = QImage::Format_Indexed8, rgb32 = QImage::Format_RGB32,
              rgb888 = QImage::Format_RGB888;
    const auto bytes = BmpBuilder::bytes;
    const QImage refused;

    // RLE: pixels a delta or an early end skips are palette entry 0, which is not black here.
    BmpBuilder rle8;
    rle8.width = 4;
    rle8.height = 3;
    rle8.bitCount = 8;
    rle8.compression = 1;
    rle8.colorsUsed = 3;
    const QRgb zero = qRgb(10, 20, 30);
    rle8.palette = {zero, red, green};
    // Two of 1; move right 1 and up 1; one of 2; end of bitmap.
    rle8.pixels = bytes({2, 1, 0, 2, 1, 1, 1, 2, 0, 1});
    // The stream starts in the bottom row. Two reds fill columns 0 and 1, the delta leads from
    // column 2 to column 3 one row up, and a single green lands there. The expected rows are
    // listed from the top.
    QTest::newRow("RLE8 delta and early end")
        << rle8.file()
        << rgbRows({{zero, zero, zero, zero}, {zero, zero, zero, green}, {red, red, zero, zero}})
        << indexed;
    // The data stops after two of twelve pixels without an end-of-bitmap code. Only the explicit
    // code may leave pixels unset; running out of data is an error.
    rle8.pixels = bytes({2, 1});
    QTest::newRow("RLE8 stream ends with pixels left") << rle8.file() << refused << indexed;
    // The absolute run announces five indices and only two follow.
    rle8.pixels = bytes({0, 5, 1, 2});
    QTest::newRow("RLE8 absolute run cut short") << rle8.file() << refused << indexed;

    BmpBuilder rle4;
    rle4.width = 5;
    rle4.height = 2;
    rle4.bitCount = 4;
    rle4.compression = 2;
    QList<QRgb> ramp;
    // Sixteen different colours, so a swapped pair of 4-bit indices shows. Entry 0 is pure green,
    // which tells a skipped pixel from a black one.
    for (int i = 0; i < 16; ++i)
        ramp.append(qRgb(i * 16, 255 - i * 16, i));
    rle4.palette = ramp;
    // Absolute 1 2 3; a run of 4 5; end of line; move right 2; one 6; end of bitmap.
    rle4.pixels = bytes({0, 3, 0x12, 0x30, 2, 0x45, 0, 0, 0, 2, 2, 0, 1, 0x60, 0, 1});
    // The absolute run packs 1, 2, 3 into the bytes 12 30, whose last half is padding. The encoded
    // run alternates 4 and 5, which completes the five bottom pixels. The delta then skips two
    // columns, so the 6 stands in column 2.
    QTest::newRow("RLE4 delta and early end")
        << rle4.file()
        << rgbRows({{ramp[0], ramp[0], ramp[6], ramp[0], ramp[0]},
                    {ramp[1], ramp[2], ramp[3], ramp[4], ramp[5]}})
        << indexed;

    // Pixel data shorter than the rows the header promises.
    BmpBuilder mono;
    // Nine pixels need two bytes, padded to four, so two rows need eight bytes and seven are
    // given.
    mono.width = 9;
    mono.height = 2;
    mono.bitCount = 1;
    mono.palette = {black, white};
    mono.pixels = QByteArray(7, '\xff');
    QTest::newRow("1-bit, one byte short") << mono.file() << refused << int(QImage::Format_Mono);
    BmpBuilder rgb;
    // Two pixels take 6 bytes, padded to 8, so two rows need 16 and only 12 are there.
    rgb.width = 2;
    rgb.height = 2;
    rgb.pixels = QByteArray(12, '\x40');
    QTest::newRow("24-bit, half a row short") << rgb.file() << refused << rgb888;
    // A negative height means that the first stored row is the top one. Each row is two
    // blue-green-red triples and two padding bytes.
    rgb.height = -2; // top-down
    rgb.pixels = bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0});
    QTest::newRow("24-bit top-down")
        << rgb.file() << rgbRows({{red, green}, {blue, black}}) << rgb888;

    // Bit fields: every channel scales as round(v * 255 / max).
    BmpBuilder rgb555;
    rgb555.width = 2;
    rgb555.bitCount = 16;
    // The pixels are 0x7fff and 0x4210. The second has 16 in each channel: 16 * 255 / 31 = 131.6,
    // rounded to 132.
    rgb555.pixels = bytes({0xff, 0x7f, 0x10, 0x42});
    const QRgb grey132 = qRgb(132, 132, 132);
    QTest::newRow("5-5-5 white and 16 of 31")
        << rgb555.file() << rgbRows({{white, grey132}}) << rgb32;
    BmpBuilder rgb565 = rgb555;
    rgb565.compression = 3;
    rgb565.masks = {0xf800, 0x07e0, 0x001f};
    // The second pixel is 0x0400, a green of 32: 32 * 255 / 63 = 129.5, rounded to 130. Copying
    // high bits into low ones or cutting off the fraction could give another value.
    rgb565.pixels = bytes({0xff, 0xff, 0x00, 0x04});
    QTest::newRow("5-6-5 white and 32 of 63")
        << rgb565.file() << rgbRows({{white, qRgb(0, 130, 0)}}) << rgb32;
    BmpBuilder wide;
    wide.bitCount = 32;
    wide.compression = 3;
    wide.masks = {0x3ff00000, 0x000ffc00, 0x000003ff};
    // The two top bits lie outside all masks and must not matter. Red 1023 gives 255, green 512
    // gives 127.6 and so 128, and blue 1 gives 0.25 and so 0.
    BmpBuilder::put32(wide.pixels, 0xc0000000u | (1023u << 20) | (512u << 10) | 1u);
    QTest::newRow("10-10-10") << wide.file() << rgbRows({{qRgb(255, 128, 0)}}) << rgb32;
    wide.masks = {0xffe00000, 0x001ffc00, 0x000003ff};
    wide.pixels.clear();
    // Two channels are 11 bits wide, so each needs its own maximum: 1024 * 255 / 2047 and 512 *
    // 255 / 1023 both round to 128.
    BmpBuilder::put32(wide.pixels, (2047u << 21) | (1024u << 10) | 512u);
    QTest::newRow("11-11-10") << wide.file() << rgbRows({{qRgb(255, 128, 128)}}) << rgb32;

    // Alpha masks: composed over white into opaque pixels.
    BmpBuilder v5;
    v5.headerSize = 124;
    v5.width = 4;
    v5.bitCount = 32;
    v5.compression = 3;
    v5.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    // Alpha 0 leaves the white ground whatever the colour, and alpha 255 leaves the colour. At
    // alpha 128 black lets 255 - 128 = 127 of the white through, and red keeps 255 in its own
    // channel with 127 in the others.
    for (quint32 v : {0x00ff0000u, 0xff0000ffu, 0x80000000u, 0x80ff0000u})
        BmpBuilder::put32(v5.pixels, v);
    QTest::newRow("V5 with alpha")
        << v5.file() << rgbRows({{white, blue, qRgb(127, 127, 127), qRgb(255, 127, 127)}}) << rgb32;
    BmpBuilder rgb5551;
    rgb5551.headerSize = 56;
    rgb5551.width = 2;
    rgb5551.bitCount = 16;
    rgb5551.compression = 3;
    rgb5551.masks = {0x7c00, 0x03e0, 0x001f, 0x8000};
    // The pixels are 0xfc00 and 0x7c00: the same full red with the single alpha bit set and clear,
    // hence red and white.
    rgb5551.pixels = bytes({0x00, 0xfc, 0x00, 0x7c});
    QTest::newRow("5-5-5-1") << rgb5551.file() << rgbRows({{red, white}}) << rgb32;
    BmpBuilder rgb4444;
    rgb4444.width = 2;
    rgb4444.bitCount = 16;
    rgb4444.compression = 6;
    rgb4444.masks = {0x0f00, 0x00f0, 0x000f, 0xf000};
    // 0xf0a0 is opaque with a green of 10, and 10 * 17 = 170. 0x800f is blue with alpha 8, or 136
    // of 255, so red and green get 255 - 136 = 119 from the white.
    rgb4444.pixels = bytes({0xa0, 0xf0, 0x0f, 0x80});
    QTest::newRow("4-4-4-4 alpha bit fields")
        << rgb4444.file() << rgbRows({{qRgb(0, 170, 0), qRgb(119, 119, 255)}}) << rgb32;
    // Without an alpha mask the fourth byte is unused, whatever it holds.
    BmpBuilder plain32;
    plain32.width = 2;
    plain32.bitCount = 32;
    plain32.pixels = bytes({0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30, 0x80});
    const QRgb plainColour = qRgb(0x30, 0x20, 0x10);
    QTest::newRow("32-bit fourth byte")
        << plain32.file() << rgbRows({{plainColour, plainColour}}) << rgb32;
    // The larger header now carries an alpha mask, but the file stays uncompressed, so the masks
    // do not apply and the same colour is expected as before.
    plain32.headerSize = 124;
    plain32.masks = {0, 0, 0, 0xff000000};
    QTest::newRow("V5 32-bit uncompressed ignores the alpha mask")
        << plain32.file() << rgbRows({{plainColour, plainColour}}) << rgb32;

    // The pixels start at the file header's offset, also after a short OS/2 palette.
    BmpBuilder os2;
    // A 12-byte header has no field for the number of colours, so only the file header's offset
    // shows that three entries are stored and not 256. Taking the full table for granted would
    // look for the pixels far beyond their place.
    os2.headerSize = 12;
    os2.width = 2;
    os2.bitCount = 8;
    os2.palette = {red, green, blue};
    os2.pixels = bytes({2, 1, 0, 0});
    QTest::newRow("OS/2 short palette and offset")
        << os2.file() << rgbRows({{blue, green}}) << indexed;
    // Where the offset points into the header, the pixels follow the colour table.
    BmpBuilder zeroOffset = os2;
    // With a 40-byte header and three four-byte colours the pixels are found at 14 + 40 + 12 = 66,
    // although the offset field says 0.
    zeroOffset.headerSize = 40;
    zeroOffset.colorsUsed = 3;
    zeroOffset.pixelOffset = 0;
    QTest::newRow("offset 0") << zeroOffset.file() << rgbRows({{blue, green}}) << indexed;
    BmpBuilder insideHeader = zeroOffset;
    // 34 falls between the end of the file header at 14 and the end of the info header at 54, so
    // it is no usable offset and is treated like 0.
    insideHeader.pixelOffset = 34;
    QTest::newRow("offset inside the info header")
        << insideHeader.file() << rgbRows({{blue, green}}) << indexed;
    // Indices beyond a short palette are black.
    zeroOffset.pixels = bytes({1, 7, 0, 0});
    // Index 7 with a table of three entries is not an error: the pixel turns black and the
    // decoding goes on.
    QTest::newRow("index beyond the palette")
        << zeroOffset.file() << rgbRows({{green, black}}) << indexed;

    // Headers: OS/2 2.x without bit fields, and what is refused.
    BmpBuilder os2v2;
    os2v2.headerSize = 64;
    os2v2.pixels = bytes({0, 0, 255, 0});
    QTest::newRow("OS/2 2.x header") << os2v2.file() << rgbRows({{red}}) << rgb888;
    // The same pixel behind a header cut to 16 bytes, which this format allows: the fields left
    // out count as zero.
    os2v2.headerSize = 16;
    QTest::newRow("OS/2 2.x short header") << os2v2.file() << rgbRows({{red}}) << rgb888;
    os2v2.headerSize = 64;
    os2v2.bitCount = 1;
    // In a 64-byte header the value 3 means Huffman coding, not bit fields as in the other
    // headers. Reading it as bit fields would decode rubbish instead of refusing.
    os2v2.compression = 3;
    os2v2.palette = {black, white};
    QTest::newRow("OS/2 2.x Huffman") << os2v2.file() << refused << rgb32;
    // With a plain 40-byte header and no compression the file is valid, and its single pixel is
    // index 0. This shows that the next row is refused for its two planes alone.
    BmpBuilder planes = os2v2;
    planes.headerSize = 40;
    planes.compression = 0;
    QTest::newRow("1-bit") << planes.file() << rgbRows({{black}}) << int(QImage::Format_Mono);
    planes.planes = 2;
    QTest::newRow("two planes") << planes.file() << refused << rgb32;
    BmpBuilder unknown = os2v2;
    unknown.headerSize = 20;
    unknown.compression = 0;
    QTest::newRow("20-byte header") << unknown.file() << refused << rgb32;
}

void TestPictureCodecs::bmpDecoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, format);
    // A null image in the table asks for a refusal, and then the whole message has to match, not
    // just a part of it.
    if (expected.isNull()) {
        QCOMPARE(errorOf([&] { RasterFileCodec::decodeBmp(bytes); }),
                 QStringLiteral("Invalid bitmap"));
        return;
    }
    const QImage image = RasterFileCodec::decodeBmp(bytes);
    QCOMPARE(int(image.format()), format);
    // The format was checked above, so the colours can be compared in one common format; indexed
    // and 1-bit results go through their tables here.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
}

void TestPictureCodecs::jpegHeader() {
    const QByteArray jpeg = JpegCodec::encode(noiseImage(40, 24, QImage::Format_RGB32, 5));
    QCOMPARE(jpeg.left(2), hex("ffd8"));
    QVERIFY(jpeg.endsWith(hex("ffd9")));
    const auto segments = jpegSegments(jpeg);
    QVERIFY(!segments.isEmpty());

    // JFIF 1.01, no unit, density 1 x 1, no thumbnail.
    QCOMPARE(segments[0].first, 0xE0);
    QCOMPARE(segments[0].second.toHex(' '), hex("4a46494600 0101 00 0001 0001 00 00").toHex(' '));

    // Quality 90 scales the standard tables by 20 %, rounded, kept within 1..255.
    static const int Luminance[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                      58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                      22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                      77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                      103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
    static const int Chrominance[64] = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // DQT lists the entries in zig-zag order.
    static const int ZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Builds the two expected tables. Quality 90 gives a scale of 200 - 2 * 90 = 20 percent: the
    // first luminance entry 16 becomes (320 + 50) / 100 = 3 and a 99 becomes 20. The base tables
    // are in row order, so ZigZag picks the entry for each position in the file.
    QByteArray tables;
    for (const int* base : {Luminance, Chrominance}) {
        QByteArray table(64, '\0');
        for (int k = 0; k < 64; ++k)
            table[k] = char(qBound(1, (base[ZigZag[k]] * 20 + 50) / 100, 255));
        tables += table;
    }
    QByteArray dqt, sof, dht;
    int scans = 0;
    // Payloads of the same kind are joined, so it does not matter whether the encoder writes its
    // tables in one segment or in several. Markers 0xC0 to 0xCF are frame headers except C4, C8
    // and CC. The marker is kept in front of the frame payload so that the comparison also proves
    // the baseline type.
    for (const auto& [marker, payload] : segments) {
        if (marker == 0xDB)
            dqt += payload;
        else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                 marker != 0xCC)
            sof = QByteArray(1, char(marker)) + payload;
        else if (marker == 0xC4)
            dht += payload;
        else if (marker == 0xDA)
            ++scans;
    }
    // Two 8-bit tables, ids 0 and 1.
    QCOMPARE(dqt.size(), 2 * 65);
    // The first byte of each 65-byte table has the precision in its high half and the id in its
    // low half; 64 values follow.
    QCOMPARE(uchar(dqt[0]), uchar(0x00));
    QCOMPARE(uchar(dqt[65]), uchar(0x01));
    QCOMPARE(uchar(dqt[1]), uchar(3));
    QCOMPARE((dqt.mid(1, 64) + dqt.mid(66, 64)).toHex(' '), tables.toHex(' '));

    // Baseline SOF0, 8 bits, 24 x 40, Y at 2 x 2 with table 0, Cb and Cr at 1 x 1 with table 1.
    QCOMPARE(sof.toHex(' '), hex("c0 08 0018 0028 03 012200 021101 031101").toHex(' '));
    // The standard luminance DC table comes first.
    QCOMPARE(dht.left(29).toHex(' '),
             hex("00 00010501010101010100000000000000 000102030405060708090a0b").toHex(' '));
    // A single scan means that all components are interleaved and that the file is not
    // progressive.
    QCOMPARE(scans, 1);
}

void TestPictureCodecs::jpegInputFormatsEncodeAlike() {
    // The display's format goes to libjpeg without a 24-bit copy; the bytes must not differ.
    const QImage image = noiseImage(33, 17, QImage::Format_RGB32, 6);
    // At 33 pixels a 24-bit row has 99 bytes and one of padding, and neither side is a multiple of
    // the 8-pixel block, so an error in the row stride or at the edges would change the bytes.
    const QByteArray expected = JpegCodec::encode(image.convertToFormat(QImage::Format_RGB888));
    QCOMPARE(JpegCodec::encode(image), expected);
    QCOMPARE(JpegCodec::encode(image.convertToFormat(QImage::Format_ARGB32)), expected);

    // Streaming to a device writes the same bytes; a device that refuses them is an error.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JpegCodec::encode(image, buffer);
    QCOMPARE(buffer.data(), expected);
    QBuffer readOnly;
    // A buffer opened for reading refuses every write. The encoder has to report that, or a failed
    // save would pass for a finished one.
    readOnly.open(QIODevice::ReadOnly);
    QVERIFY_THROWS_EXCEPTION(QuilloError, JpegCodec::encode(image, readOnly));
}

void TestPictureCodecs::jpegRoundTrip_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << QSize(61, 45);
    // Large enough for the decoder's own pixel allocation.
    QTest::newRow("large") << QSize(2001, 1500);
}

void TestPictureCodecs::jpegRoundTrip() {
    QFETCH(QSize, size);
    const QImage image = gradientImage(size.width(), size.height());
    // Encoding and decoding in one expression destroys the encoded bytes at its end, so the image
    // must not depend on them.
    QImage decoded = JpegCodec::decode(JpegCodec::encode(image));
    // A copy that is written detaches from the decoder's memory and leaves the original intact.
    QImage written = decoded;
    written.fill(Qt::black);
    QCOMPARE(written.pixel(size.width() - 1, size.height() - 1), qRgb(0, 0, 0));
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    QCOMPARE(decoded.size(), image.size());
    // 64 bits are needed for the worst case: 2001 * 1500 pixels with three channels off by 255 sum
    // up to about 2.3 billion, more than a 32-bit int holds.
    qint64 total = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = decoded.pixel(x, y);
            for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                total += qAbs(d);
                worst = qMax(worst, qAbs(d));
            }
        }
    // The limit is a mean error below 2 per channel; for 61 x 45 pixels that is a total below
    // 16470. The check after it also bounds each single channel, so that a few badly wrong pixels
    // cannot hide in the mean.
    QVERIFY2(total < qint64(image.width()) * image.height() * 3 * 2,
             qPrintable(QString::number(total)));
    QVERIFY2(worst <= 12, qPrintable(QString::number(worst)));
}

void TestPictureCodecs::jpegColourSpaces_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("grey") << libjpegEncode(16, 16, JCS_GRAYSCALE, 1, hex("80"))
                          << QColor(128, 128, 128);
    // libjpeg writes an Adobe marker with CMYK, whose files store ink inverted.
    QTest::newRow("CMYK red") << libjpegEncode(16, 16, JCS_CMYK, 4, hex("ff0000ff"))
                              << QColor(255, 0, 0);
    // Inverted ink means that 255 is none. Three channels without ink and black at 0x80 leave 128
    // of 255 in each colour, as the first CMYK row leaves only red by putting full ink into
    // magenta and yellow.
    QTest::newRow("CMYK half grey")
        << libjpegEncode(16, 16, JCS_CMYK, 4, hex("ffffff80")) << QColor(128, 128, 128);
}

void TestPictureCodecs::jpegColourSpaces() {
    QFETCH(QByteArray, jpeg);
    QFETCH(QColor, expected);
    const QImage decoded = JpegCodec::decode(jpeg);
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    QCOMPARE(decoded.size(), QSize(16, 16));
    // The picture has a single colour, so one pixel from the middle stands for it. The tolerance
    // of 3 allows for the rounding of the lossy coding.
    const QColor got = decoded.pixelColor(8, 8);
    QVERIFY2(qAbs(got.red() - expected.red()) <= 3 && qAbs(got.green() - expected.green()) <= 3 &&
                 qAbs(got.blue() - expected.blue()) <= 3,
             qPrintable(got.name()));
}

void TestPictureCodecs::jpegBadData_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray jpeg = JpegCodec::encode(gradientImage(32, 32));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("this is not a JPEG file, not even close");
    QTest::newRow("start of image only") << hex("ffd8");
    // The start marker and the JFIF segment take 20 bytes, and the quantization tables need more
    // than the 80 left, so no frame header is ever reached.
    QTest::newRow("cut in the tables") << jpeg.left(100);
    QTest::newRow("bitmap") << BmpWriter::encode(gradientImage(8, 8));
}

void TestPictureCodecs::jpegBadData() {
    QFETCH(QByteArray, bytes);
    // Each of these must come back as a QuilloError with this prefix. libjpeg's standard error
    // handler would end the process instead of throwing.
    QVERIFY(errorOf([&] { JpegCodec::decode(bytes); }).startsWith(u"JPEG error: "));
}

void TestPictureCodecs::jpegTruncatedScanStillEnds() {
    // libjpeg ends data that stops inside the scan with a grey rest; the picture keeps its size.
    const QByteArray jpeg = JpegCodec::encode(noiseImage(200, 150, QImage::Format_RGB32, 7));
    // Noise compresses badly and evenly, so a third of the bytes ends far above the last row. The
    // bottom right pixel therefore belongs to the part without data, whose blocks come out as 128
    // in each channel.
    const QImage decoded = JpegCodec::decode(jpeg.left(jpeg.size() / 3));
    QCOMPARE(decoded.size(), QSize(200, 150));
    QCOMPARE(decoded.pixelColor(199, 149), QColor(128, 128, 128));
}

// Where a progressive file holds only coarse scans, the edges between its 8 x 8 blocks are
// smoothed, exactly as libjpeg does by default.
void TestPictureCodecs::jpegProgressiveIsBlockSmoothed() {
    // With only the averages every 8 x 8 block is flat, so the gradient turns into visible steps,
    // which is what smoothing acts on.
    const QByteArray jpeg = progressiveAveragesOnly(gradientImage(64, 48));
    const QImage smoothed = libjpegDecode(jpeg, true);
    QVERIFY(smoothed != libjpegDecode(jpeg, false)); // the picture shows whether it was smoothed
    QCOMPARE(JpegCodec::decode(jpeg), smoothed);
}

void TestPictureCodecs::jpegOversizeRefused() {
    // A valid stream whose frame header claims 60000 x 60000: refused after reading the header,
    // before 10 GB of pixels are asked for.
    QByteArray jpeg = JpegCodec::encode(gradientImage(16, 16));
    // From the frame marker on come two marker bytes, two length bytes and one precision byte,
    // which puts the height at +5 and the width at +7. Only these fields are changed; the scan
    // still holds 16 x 16 pixels.
    const qsizetype sof = jpeg.indexOf(hex("ffc0"));
    QVERIFY(sof > 0);
    qToBigEndian<quint16>(60000, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(60000, jpeg.data() + sof + 7);
    QCOMPARE(errorOf([&] { JpegCodec::decode(jpeg); }),
             QStringLiteral("The JPEG image is too large (60000 x 60000 pixels)"));
    // One side beyond the limit is enough.
    qToBigEndian<quint16>(16, jpeg.data() + sof + 5);
    // 16 x 16385 is only about 262000 pixels, so the refusal must come from the length of the side
    // and not from the area.
    qToBigEndian<quint16>(16385, jpeg.data() + sof + 7);
    QVERIFY(errorOf([&] { JpegCodec::decode(jpeg); }).contains(u"too large"));
}

void TestPictureCodecs::jpegScansBeyondTheirFileRefused() {
    // A progressive picture's coefficients are all allocated before its first scan is read: a
    // 16384 x 16384 header on a few hundred bytes would take 768 MB at once. Refused; the same
    // file at its own size, and a large progressive picture its file can hold, decode.
    QByteArray jpeg = libjpegEncode(16, 16, JCS_RGB, 3, hex("20c040"), true);
    // A progressive frame has the marker ffc2, not ffc0. The fields after it have the same layout.
    const qsizetype sof = jpeg.indexOf(hex("ffc2"));
    QVERIFY(sof > 0);
    QCOMPARE(JpegCodec::decode(jpeg).size(), QSize(16, 16));
    qToBigEndian<quint16>(16384, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(16384, jpeg.data() + sof + 7);
    // With halved colour resolution there are 1.5 coefficients of two bytes per pixel: 16384 *
    // 16384 * 3 is the 768 MB named above. Neither side is beyond the limit on its own, so the
    // relation to the file's size decides.
    QCOMPARE(errorOf([&] { JpegCodec::decode(jpeg); }),
             QStringLiteral("The JPEG image is too large (16384 x 16384 pixels)"));
    // 72 MB of coefficients in 140 kB: four blocks a byte, even in one flat colour.
    const QByteArray large = libjpegEncode(6000, 4000, JCS_RGB, 3, hex("20c040"), true);
    // Asked for 100 x 100, the decoder returns one eighth of 6000 x 4000. The size passed is a
    // lower bound for the result, not its exact size.
    QCOMPARE(JpegCodec::decode(large, QSize(100, 100)).size(), QSize(750, 500));
}

void TestPictureCodecs::iconPicksLargest_data() {
    QTest::addColumn<QByteArray>("ico");
    QTest::addColumn<int>("size");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("transparentCorner");

    const QRgb red = qRgb(200, 0, 0), blue = qRgb(0, 0, 200);
    // 1024 pixels at 8 bits win over 256 pixels at 32 bits. The corner is opaque because iconDib
    // gives only 32-bit entries a transparent pixel.
    QTest::newRow("larger area wins over depth")
        << icoFile({{16, 32, red}, {32, 8, blue}}) << 32 << QColor(blue) << false;
    QTest::newRow("larger area listed first")
        << icoFile({{48, 32, red}, {32, 32, blue}}) << 48 << QColor(red) << true;
    // The deeper entry stands second, so picking simply the first of two equal sizes would fail.
    QTest::newRow("same area: deeper wins")
        << icoFile({{32, 8, red}, {32, 32, blue}}) << 32 << QColor(blue) << true;
}

void TestPictureCodecs::iconPicksLargest() {
    QFETCH(QByteArray, ico);
    QFETCH(int, size);
    QFETCH(QColor, colour);
    QFETCH(bool, transparentCorner);
    const QImage image = RasterFileCodec::decodeIcon(ico);
    // The result has an alpha channel even where the chosen entry has 8 bits and takes its opacity
    // from the mask.
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.pixelColor(size / 2, size / 2), colour);
    // The corner alpha shows which kind of entry was read: 0 comes from the pixel cleared in the
    // 32-bit data, 255 from the all-opaque mask of the 8-bit one.
    QCOMPARE(qAlpha(image.pixel(0, 0)), transparentCorner ? 0 : 255);
}

void TestPictureCodecs::fileKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");

    const QImage image = gradientImage(24, 10);
    const QByteArray bmp = BmpWriter::encode(image.convertToFormat(QImage::Format_RGB888));
    const QByteArray jpeg = JpegCodec::encode(image);
    const QByteArray ico = icoFile({{16, 32, qRgb(1, 2, 3)}});
    const QByteArray emf = EmfBuilder().build(30, 12);
    WmfBuilder wmfBuilder;
    wmfBuilder.record(0x020C, {20, 40}); // SETWINDOWEXT: 40 x 20
    const QByteArray wmf = wmfBuilder.build();
    const int bitmap = int(Graphic::Kind::Bitmap), jpegImage = int(Graphic::Kind::JpegImage),
              icon = int(Graphic::Kind::Icon), metafile = int(Graphic::Kind::Metafile);
    QTest::newRow("bmp") << "a.bmp" << bmp << bitmap << QSize(24, 10);
    QTest::newRow("BMP") << "b.BMP" << bmp << bitmap << QSize(24, 10);
    QTest::newRow("jpg") << "c.jpg" << jpeg << jpegImage << QSize(24, 10);
    QTest::newRow("JPEG") << "d.JPEG" << jpeg << jpegImage << QSize(24, 10);
    QTest::newRow("Jpeg") << "e.Jpeg" << jpeg << jpegImage << QSize(24, 10);
    QTest::newRow("ico") << "f.ico" << ico << icon << QSize(16, 16);
    QTest::newRow("IcO") << "g.IcO" << ico << icon << QSize(16, 16);
    // Only the part after the last dot decides the kind.
    QTest::newRow("dots in the name") << "h.v2.tar.bmp" << bmp << bitmap << QSize(24, 10);
    QTest::newRow("emf") << "i.emf" << emf << metafile << QSize(30, 12);
    QTest::newRow("WMF") << "j.WMF" << wmf << metafile << QSize(40, 20);
}

void TestPictureCodecs::fileKinds() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes the buffered bytes to the disk before the decoder opens the file by its name.
    file.close();

    const auto graphic = PictureFileCodec::decode(file.fileName());
    QCOMPARE(int(graphic->kind()), kind);
    QCOMPARE(graphic->size(), size);
    const QString ext = QFileInfo(name).suffix();
    // The same bytes with just the extension must lead to the same kind, so the file and memory
    // paths agree. The suffix keeps its upper and lower case here.
    QCOMPARE(int(PictureFileCodec::decodeBytes(bytes, ext)->kind()), kind);
    // Metafile graphics are left out of the checks below, whose casts are chosen by kind and would
    // be invalid for them.
    if (kind == int(Graphic::Kind::Metafile))
        return;

    // A bitmap keeps the file's depth for saving.
    if (kind == int(Graphic::Kind::Bitmap))
        QCOMPARE(static_cast<const BitmapGraphic&>(*graphic).image().format(),
                 QImage::Format_RGB888);
    else
        QCOMPARE(static_cast<const RasterGraphic&>(*graphic).image().format(),
                 kind == int(Graphic::Kind::Icon) ? QImage::Format_ARGB32 : QImage::Format_RGB888);
}

void TestPictureCodecs::fileErrors() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
    // Only the start is compared, because the reason after it comes from the system and can
    // differ.
    QVERIFY(errorOf([&] {
                PictureFileCodec::decode(missing);
            }).startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)));

    // The extension is judged before the file is opened, and quoted as written.
    const QString png = dir.filePath(QStringLiteral("x.PnG"));
    QCOMPARE(
        errorOf([&] { PictureFileCodec::decode(png); }),
        QStringLiteral("Cannot open file \"%1\". Unknown picture file extension (.PnG)").arg(png));
    // Without a file there is no path to quote, so the message lacks the "Cannot open file" part.
    QCOMPARE(
        errorOf([&] { PictureFileCodec::decodeBytes(QByteArray("x"), QStringLiteral("gif")); }),
        QStringLiteral("Unknown picture file extension (.gif)"));
    // A name without a dot has an empty extension, which is refused like an unknown one and leaves
    // just the dot in the brackets.
    QVERIFY(errorOf([&] {
                PictureFileCodec::decode(dir.filePath(QStringLiteral("noext")));
            }).endsWith(QStringLiteral("\". Unknown picture file extension (.)")));

    // Metafile extensions reach the metafile reader, which refuses what it cannot read.
    for (const char* ext : {"emf", "WMF"}) {
        // The reader's own wording is left open. What counts is that there is an error and that it
        // is not about the extension.
        const QString message = errorOf(
            [&] { PictureFileCodec::decodeBytes(QByteArray(64, 'z'), QLatin1String(ext)); });
        QVERIFY2(!message.isEmpty() && !message.startsWith(u"Unknown picture file extension"),
                 qPrintable(message));
    }

    // A readable file whose contents do not match its extension.
    QFile wrong(dir.filePath(QStringLiteral("wrong.jpg")));
    // A bitmap under a .jpg name is refused: the extension alone picks the decoder, and the
    // contents are not tried with another one.
    QVERIFY(wrong.open(QIODevice::WriteOnly));
    wrong.write(BmpWriter::encode(gradientImage(4, 4)));
    wrong.close();
    QVERIFY_THROWS_EXCEPTION(QuilloError, PictureFileCodec::decode(wrong.fileName()));
}

void TestPictureCodecs::largeMetafileOpensOnlyToBeScaled() {
    // Drawn at its own size it would need more pixels than a picture may have; drawn scaled it
    // needs only its target.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.emf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 42000 x 21000 are 882 million pixels, about 3.5 GB at four bytes each. The metafile itself
    // stays small, so only drawing it at full size is the problem.
    file.write(EmfBuilder().build(42000, 21000));
    file.close();
    QCOMPARE(errorOf([&] { PictureFileCodec::decode(path); }),
             QStringLiteral("Cannot open file \"%1\". The metafile is too large (42000 x 21000)")
                 .arg(path));
    // The same file opens when the caller promises to draw it scaled, and it still reports its
    // full size, from which the proportions can be taken.
    const auto graphic = PictureFileCodec::decode(path, PictureFileCodec::Drawing::Scaled);
    QCOMPARE(graphic->kind(), Graphic::Kind::Metafile);
    QCOMPARE(graphic->size(), QSize(42000, 21000));
    // As a bitmap at its own size it gives no pixels rather than a failed allocation.
    QVERIFY(BitmapGraphic::fromGraphic(*graphic).isNull());
}

void TestPictureCodecs::metafileCloneSharesPicture() {
    EmfBuilder emf;
    // These records give the picture visible content; the last check of the test depends on it.
    emf.record(37, {qint32(0x80000004)});
    emf.record(42, {2, 2, 14, 14});
    const auto graphic = MetafileCodec::decodeBytes(emf.build(16, 16));
    const auto copy = graphic->clone();
    QCOMPARE(copy->kind(), Graphic::Kind::Metafile);
    QCOMPARE(copy->size(), QSize(16, 16));
    // Draws onto white at the metafile's own size. The painter is ended before the image is
    // returned, because an image must not be handed on while it is being painted.
    const auto render = [](const Graphic& g) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        g.draw(painter, image.rect());
        painter.end();
        return image;
    };
    QCOMPARE(render(*copy), render(*graphic));
    // Two empty drawings would also be equal, so this shows that something was drawn at all.
    QVERIFY(render(*copy) != BitmapGraphic::whiteImage(16, 16));
}

// Unlike QTEST_GUILESS_MAIN this creates a GUI application object, so the tests that paint have
// one, and a platform plugin must be available to run them.
QTEST_MAIN(TestPictureCodecs)
#include "tst_picturecodecs.moc"
