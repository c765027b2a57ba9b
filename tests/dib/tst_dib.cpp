// SPDX-License-Identifier: GPL-3.0-or-later
#include "dib/DibDecoder.h"
#include "dib/DibHeader.h"
#include "tests/support/BmpBuilder.h"

#include <QtTest>

// Checks how bitmap headers are parsed and how packed bitmaps become images, using bytes made by
// BmpBuilder. The header rows carry either the expected fields or an empty optional, which stands
// for refusal; registering that type lets a test column hold it. The image rows use a null QImage
// for the same purpose. Many rows reuse one builder and change it step by step, so the order of
// the assignments matters.
Q_DECLARE_METATYPE(std::optional<DibHeader>)

// The bitmap headers and decoder that .bmp files and metafiles share. The file codec's tests
// cover whole .bmp files; these cover what only the shared reading decides.
class TestDib : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerFields_data();
    void headerFields();
    void fileHeader();
    void packedBitmaps_data();
    void packedBitmaps();
};

namespace {

// Describes a 1 x 1 bitmap and leaves compression at its default, so callers set that afterwards
// where it differs. At most four masks may be passed, and those not given keep their default.
DibHeader header(quint32 size, int bitCount, qsizetype colorTableOffset, int colorEntrySize,
                 int tableEntries, int paletteSize, std::initializer_list<quint32> masks = {}) {
    DibHeader h;
    h.size = size;
    h.width = 1;
    h.height = 1;
    h.bitCount = bitCount;
    h.colorTableOffset = colorTableOffset;
    h.colorEntrySize = colorEntrySize;
    h.tableEntries = tableEntries;
    h.paletteSize = paletteSize;
    int i = 0;
    for (quint32 m : masks)
        h.masks[i++] = m;
    return h;
}

// Compares field by field, including all four masks, so a field added to DibHeader goes unchecked
// until it is added here.
bool sameHeader(const DibHeader& a, const DibHeader& b) {
    return a.size == b.size && a.width == b.width && a.height == b.height &&
           a.bitCount == b.bitCount && a.compression == b.compression &&
           std::equal(a.masks, a.masks + 4, b.masks) && a.colorTableOffset == b.colorTableOffset &&
           a.colorEntrySize == b.colorEntrySize && a.tableEntries == b.tableEntries &&
           a.paletteSize == b.paletteSize;
}

} // namespace

void TestDib::headerFields_data() {
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<std::optional<DibHeader>>("expected"); // nothing: refused

    BmpBuilder core;
    core.headerSize = 12;
    core.bitCount = 1;
    QTest::newRow("core: 3-byte entries")
        << core.info() << std::optional(header(12, 1, 12, 3, 2, 2));

    BmpBuilder plain16;
    // No masks are set in the builder; the reader has to supply the 5-5-5 ones itself, and the
    // table offset stays at 40.
    plain16.bitCount = 16;
    QTest::newRow("plain 16 bits: 5-5-5")
        << plain16.info() << std::optional(header(40, 16, 40, 4, 0, 0, {0x7c00, 0x03e0, 0x001f}));

    BmpBuilder fields = plain16;
    fields.compression = DibHeader::BitFields;
    fields.masks = {0xf800, 0x07e0, 0x001f};
    // Three masks of 4 bytes follow the 40-byte header, which moves the colour table to 40 + 12 =
    // 52.
    DibHeader afterInfo = header(40, 16, 52, 4, 0, 0, {0xf800, 0x07e0, 0x001f});
    afterInfo.compression = DibHeader::BitFields;
    QTest::newRow("masks after an info header") << fields.info() << std::optional(afterInfo);
    BmpBuilder v3 = fields;
    v3.headerSize = 56;
    v3.masks = {0x0f00, 0x00f0, 0x000f, 0xf000};
    // Here the four masks are part of the 56 bytes, so the table starts right at 56 and nothing is
    // added for them.
    DibHeader inside = header(56, 16, 56, 4, 0, 0, {0x0f00, 0x00f0, 0x000f, 0xf000});
    inside.compression = DibHeader::BitFields;
    QTest::newRow("alpha mask inside a V3 header") << v3.info() << std::optional(inside);
    BmpBuilder shortMasks = fields;
    shortMasks.masks = {0xf800};
    QTest::newRow("masks cut short") << shortMasks.info() << std::optional<DibHeader>();

    // The stored table is capped at 256 entries, while 4 bits a pixel can name only 16 of them.
    // The two counts are kept apart because one locates the pixels and the other limits the
    // indexes.
    BmpBuilder used;
    used.bitCount = 4;
    used.colorsUsed = 300;
    QTest::newRow("colours used beyond 256")
        << used.info() << std::optional(header(40, 4, 40, 4, 256, 16));

    // Each row undoes the previous fault before setting its own, so that a refusal has a single
    // cause.
    BmpBuilder refused;
    refused.headerSize = 48;
    QTest::newRow("48-byte header") << refused.info() << std::optional<DibHeader>();
    refused.headerSize = 40;
    refused.planes = 2;
    QTest::newRow("two planes") << refused.info() << std::optional<DibHeader>();
    refused.planes = 1;
    refused.bitCount = 3;
    QTest::newRow("3 bits a pixel") << refused.info() << std::optional<DibHeader>();
    refused.bitCount = 24;
    refused.height = 0;
    QTest::newRow("no rows") << refused.info() << std::optional<DibHeader>();
    refused.height = 1;
    // The header size changes along with the compression because 4 means RLE24 only in the OS/2
    // header.
    refused.headerSize = 64;
    refused.compression = 4;
    QTest::newRow("OS/2 RLE24") << refused.info() << std::optional<DibHeader>();
    QTest::newRow("truncated") << BmpBuilder().info().left(20) << std::optional<DibHeader>();
}

void TestDib::headerFields() {
    QFETCH(QByteArray, info);
    QFETCH(std::optional<DibHeader>, expected);
    const std::optional<DibHeader> read = DibHeader::read(ByteCursor(info));
    // Comes first so that expected is known to hold a value when it is dereferenced below.
    QCOMPARE(read.has_value(), expected.has_value());
    if (read)
        QVERIFY(sameHeader(*read, *expected));
}

void TestDib::fileHeader() {
    BmpBuilder bmp;
    // A negative height marks rows stored from the top down; rows() must still give the positive
    // count.
    bmp.height = -2;
    bmp.pixelOffset = 100;
    const QByteArray file = bmp.file();
    const std::optional<BmpFileHeader> read = BmpFileHeader::read(ByteCursor(file));
    QVERIFY(read);
    QCOMPARE(read->pixelOffset, 100u);
    QVERIFY(read->dib.topDown());
    QCOMPARE(read->dib.rows(), 2);

    QByteArray other = file;
    // Spoils the "BM" signature in a copy, leaving file intact for the next check.
    other[1] = 'A';
    QVERIFY(!BmpFileHeader::read(ByteCursor(other)));
    // 20 bytes hold the 14-byte file header but cut off the bitmap header behind it.
    QVERIFY(!BmpFileHeader::read(ByteCursor(file.left(20))));
}

void TestDib::packedBitmaps_data() {
    QTest::addColumn<QByteArray>("dib");
    QTest::addColumn<QImage>("expected"); // null: refused

    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    BmpBuilder mono;
    mono.width = 2;
    mono.bitCount = 1;
    // A 1-bit table of 256 colours: the pixels follow all of it, not the two it can name.
    mono.colorsUsed = 256;
    mono.palette = {black, white};
    // The red filler exposes a wrong offset. Read right after two entries, the first pixel byte
    // would be the 0 of a blue channel, giving two black pixels.
    for (int i = 2; i < 256; ++i)
        mono.palette.append(qRgb(255, 0, 0));
    // 0x80 has only its top bit set: index 1, white, then index 0, black. The other bytes pad the
    // row to four.
    mono.pixels = BmpBuilder::bytes({0x80, 0, 0, 0});
    QTest::newRow("colours used beyond the depth") << mono.packed() << rgbRows({{white, black}});

    BmpBuilder rgb555;
    rgb555.bitCount = 16;
    // Little-endian 0x4210 holds 16 in each channel. 16 * 255 / 31 is 131.6, so rounding gives 132
    // where truncation would give 131.
    rgb555.pixels = BmpBuilder::bytes({0x10, 0x42, 0, 0});
    QTest::newRow("5-5-5 rounds") << rgb555.packed() << rgbRows({{qRgb(132, 132, 132)}});

    BmpBuilder refused = mono;
    refused.colorsUsed = 0;
    refused.palette = {black, white};
    refused.headerSize = 64;
    // In a 64-byte OS/2 header 3 means Huffman; in a 40-byte one it would mean bit fields.
    refused.compression = 3;
    QTest::newRow("OS/2 2.x Huffman") << refused.packed() << QImage();
    refused.headerSize = 40;
    refused.compression = 0;
    refused.planes = 3;
    QTest::newRow("three planes") << refused.packed() << QImage();
    refused.planes = 1;
    refused.headerSize = 48;
    QTest::newRow("48-byte header") << refused.packed() << QImage();
}

void TestDib::packedBitmaps() {
    QFETCH(QByteArray, dib);
    QFETCH(QImage, expected);
    // Two null images compare equal, which is how the refused rows pass.
    QCOMPARE(DibDecoder::decodePacked(ByteCursor(dib)), expected);
}

// No GUI application is needed, since QImage works without a window system.
QTEST_GUILESS_MAIN(TestDib)
#include "tst_dib.moc"
