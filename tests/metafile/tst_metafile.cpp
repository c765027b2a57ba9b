// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "metafile/GdiCanvas.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/HostileMetafiles.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileRendering.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <tuple>

#ifndef QUILLO_METAFILE_RENDER
#define QUILLO_METAFILE_RENDER ""
#endif
#ifndef QUILLO_HOSTILE_METAFILES
#define QUILLO_HOSTILE_METAFILES ""
#endif

namespace {

QByteArray float32s(std::initializer_list<float> values) {
    QByteArray out;
    for (float f : values) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        EmfBuilder::put32(out, bits);
    }
    return out;
}

// EXTCREATEFONTINDIRECTW into slot 1 and selected: height, character set, face, weight, slant.
void selectFont(EmfBuilder& emf, int height, int charset, const QString& face, int weight = 400,
                bool italic = false) {
    QByteArray font;
    for (qint32 v : {height, 0, 0, 0, weight})
        EmfBuilder::put32(font, quint32(v));
    QByteArray flags(8, '\0');
    flags[0] = char(italic);
    flags[3] = char(charset);
    QByteArray faceBytes(64, '\0');
    for (int i = 0; i < face.size() && i < 31; ++i) {
        faceBytes[2 * i] = char(face[i].unicode() & 0xff);
        faceBytes[2 * i + 1] = char(face[i].unicode() >> 8);
    }
    emf.record(82, {1}, font + flags + faceBytes);
    emf.record(37, {1});
}

// A grey rectangle without outline over 0 .. width-1 x 0 .. height-1.
void greyRectangle(EmfBuilder& emf, int width, int height) {
    emf.record(39, {1, 0, 0x808080, 0}); // CREATEBRUSHINDIRECT
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)}); // NULL_PEN
    emf.record(43, {0, 0, width + 1, height + 1});
}

// A 40-byte BITMAPINFOHEADER, bottom-up, uncompressed.
QByteArray bitmapHeader(int width, int height, int bits) {
    QByteArray bmi;
    for (qint32 v : {40, width, height, 1 | (bits << 16), 0, 0, 0, 0, 0, 0})
        EmfBuilder::put32(bmi, quint32(v));
    return bmi;
}

QImage renderBytes(const QByteArray& bytes) {
    // QUILLO_SAVE_FIXTURES names a folder that keeps every fixture, to seed the fuzzer with.
    const QString keep = qEnvironmentVariable("QUILLO_SAVE_FIXTURES");
    if (!keep.isEmpty()) {
        QFile file(keep + u'/' +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16) +
                   QStringLiteral(".emf"));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    const MetafileDocument document(bytes);
    return render(document, document.naturalSize());
}

// GDI+ record types the tests write.
enum : quint16 {
    PlusFillRects = 0x400A,
    PlusFillPolygon = 0x400C,
    PlusDrawRects = 0x400B,
    PlusDrawLines = 0x400D,
    PlusDrawEllipse = 0x400F,
    PlusFillPath = 0x4014,
    PlusSave = 0x4025,
    PlusRestore = 0x4026,
    PlusBeginContainerNoParams = 0x4028,
    PlusEndContainer = 0x4029,
    PlusSetWorldTransform = 0x402A,
    PlusMultiplyWorldTransform = 0x402C,
    PlusTranslateWorldTransform = 0x402D,
    PlusScaleWorldTransform = 0x402E,
    PlusRotateWorldTransform = 0x402F,
    PlusSetPageTransform = 0x4030,
    PlusResetClip = 0x4031,
    PlusSetClipRect = 0x4032,
    PlusSetClipPath = 0x4033,
};
constexpr quint16 ColorBrush = 0x8000, AppendTransform = 0x2000;
constexpr quint32 Red = 0xFFFF0000, Blue = 0xFF0000FF, Green = 0xFF00FF00;

// FillRects of one rectangle with an ARGB colour.
void fillRect(EmfPlusBuilder& plus, quint32 argb, QRectF r) {
    plus.record(PlusFillRects, ColorBrush,
                EmfPlusBuilder::words({argb, 1}) +
                    EmfPlusBuilder::floats(
                        {float(r.x()), float(r.y()), float(r.width()), float(r.height())}));
}

// An EMF+ only file of width x height: header, what add writes, end of file.
template <typename Add> QByteArray emfPlusFile(int width, int height, Add add) {
    EmfPlusBuilder plus;
    plus.header(false);
    add(plus);
    plus.record(EmfPlusBuilder::EndOfFile, 0);
    EmfBuilder emf;
    plus.flushInto(emf);
    return emf.build(width, height);
}

// The picture of GDI+ records (an EMF+ only file): header, what add writes, end of file.
template <typename Add> QImage renderEmfPlus(int width, int height, Add add) {
    return renderBytes(emfPlusFile(width, height, add));
}

// A GDI+ font object of the face at a size in pixels.
QByteArray fontObject(const QString& face, float pixels) {
    return EmfPlusBuilder::words({0xDBC01002u}) + EmfPlusBuilder::floats({pixels}) +
           EmfPlusBuilder::words({2, 0, 0, quint32(face.size())}) +
           QByteArray(reinterpret_cast<const char*>(face.utf16()), face.size() * 2);
}

// An EMF+ only picture of 20 x 10 that draws an embedded metafile of the given kind, its
// source rectangle onto the destination.
QByteArray pictureOfMetafile(const QByteArray& metafile, quint32 kind, QRectF source,
                             QRectF destination, QSize size = QSize(20, 10)) {
    return emfPlusFile(size.width(), size.height(), [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 5 << 8 | 3,
                    EmfPlusBuilder::words({0xDBC01002u, 2, kind, quint32(metafile.size())}) +
                        metafile);
        plus.record(0x401A, 3,
                    EmfPlusBuilder::words({0xff, 2}) +
                        EmfPlusBuilder::floats(
                            {float(source.x()), float(source.y()), float(source.width()),
                             float(source.height()), float(destination.x()), float(destination.y()),
                             float(destination.width()), float(destination.height())}));
    });
}

// The bounding box of the pixels that are not white.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A .bmp file of an 8-bit RLE bitmap whose rows all hold the runs given (count, palette
// index); without runs the bitmap ends at once, every pixel palette entry 0.
QByteArray rleBitmapFile(int width, int height, const QList<QRgb>& palette,
                         const QList<std::pair<int, int>>& runs = {}) {
    QByteArray bits;
    for (int y = 0; y < height && !runs.isEmpty(); ++y) {
        for (auto [count, index] : runs)
            for (; count > 0; count -= 255)
                bits += char(std::min(count, 255)), bits += char(index);
        bits += QByteArray(2, '\0'); // end of the row
    }
    bits += QByteArray::fromHex("0001");
    QByteArray info =
        EmfPlusBuilder::words({40, quint32(width), quint32(height), 1 | 8 << 16, 1,
                               quint32(bits.size()), 0, 0, quint32(palette.size()), 0});
    for (QRgb c : palette)
        info += EmfPlusBuilder::words({c & 0xffffff});
    const quint32 offset = 14 + quint32(info.size());
    return "BM" + EmfPlusBuilder::words({offset + quint32(bits.size()), 0, offset}) + info + bits;
}

// A GDI+ image object of a compressed bitmap file, and a DrawImage of all of its width x height
// pixels into a destination.
void drawImageObject(EmfPlusBuilder& plus, quint8 slot, const QByteArray& file, QSize size,
                     QRectF destination) {
    plus.record(EmfPlusBuilder::Object, 5 << 8 | slot,
                EmfPlusBuilder::words({0xDBC01002u, 1, 0, 0, 0, 0, 1}) + file);
    plus.record(
        0x401A, slot,
        EmfPlusBuilder::words({0xff, 2}) +
            EmfPlusBuilder::floats({0, 0, float(size.width()), float(size.height()),
                                    float(destination.x()), float(destination.y()),
                                    float(destination.width()), float(destination.height())}));
}

} // namespace

class TestMetafile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rejectsBadHeaders_data();
    void rejectsBadHeaders();
    void hatchedRectangle();
    void clippedText();
    void spacedTextKeepsEachCharactersPlace_data();
    void spacedTextKeepsEachCharactersPlace();
    void stretchedBitmapWithRop();
    void filledPath();
    void blackRectangle_data();
    void blackRectangle();
    void wmfWindowMapsOntoTarget();
    void textInFontCharacterSet_data();
    void textInFontCharacterSet();
    void wmfRegions_data();
    void wmfRegions();
    void blendedBitmaps_data();
    void blendedBitmaps();
    void shadedTriangle();
    void penMixModes_data();
    void penMixModes();
    void largeFrameDrawsAtAskedSize();
    void renderToolDrawsOnlyAtTheAskedSize();
    void rasterOperationOnlyWhereItShows();
    void paletteColours_data();
    void paletteColours();
    void bitmapRecords_data();
    void bitmapRecords();
    void hostileBitmapRecords_data();
    void hostileBitmapRecords();
    void rasterOperations_data();
    void rasterOperations();
    void animatedPalette_data();
    void animatedPalette();
    void officeFacesHaveTheirMetrics_data();
    void officeFacesHaveTheirMetrics();
    void symbolTextKeepsItsStyle();
    void emfPlusOnlyPicture();
    void dualFiles_data();
    void dualFiles();
    void emfPlusPointEncodings_data();
    void emfPlusPointEncodings();
    void emfPlusTransforms_data();
    void emfPlusTransforms();
    void emfPlusClipping();
    void emfPlusCurves();
    void emfPlusRegions();
    void emfPlusLinearGradient_data();
    void emfPlusLinearGradient();
    void emfPlusPens_data();
    void emfPlusPens();
    void emfPlusDashCaps_data();
    void emfPlusDashCaps();
    void emfPlusInsetPens_data();
    void emfPlusInsetPens();
    void emfPlusCompoundPens_data();
    void emfPlusCompoundPens();
    void emfPlusImages_data();
    void emfPlusImages();
    void emfPlusText_data();
    void emfPlusText();
    void emfPlusPathGradient_data();
    void emfPlusPathGradient();
    void emfPlusTextureBrush_data();
    void emfPlusTextureBrush();
    void emfPlusEmbeddedMetafiles_data();
    void emfPlusEmbeddedMetafiles();
    void emfPlusDriverString_data();
    void emfPlusDriverString();
    void emfPlusCompositingMode_data();
    void emfPlusCompositingMode();
    void emfPlusArrowCaps_data();
    void emfPlusArrowCaps();
    void emfPlusCapBaseInset_data();
    void emfPlusCapBaseInset();
    void emfPlusImageSampling_data();
    void emfPlusImageSampling();
    void emfPlusTextClipping_data();
    void emfPlusTextClipping();
    void emfPlusTextTrimming_data();
    void emfPlusTextTrimming();
    void damagedEmfPlusRecords_data();
    void damagedEmfPlusRecords();
    // Transforms that do not commute, and records whose sizes claim what they do not hold.
    void emfPlusTransformOrder_data();
    void emfPlusTransformOrder();
    void wmfZeroSizeRecords();
    void emfPlusImageBudget();
    void emfPlusImageParts_data();
    void emfPlusImageParts();
    void emfPlusRegionCost_data();
    void emfPlusRegionCost();
    void emfPlusLargeMirroredTexture();
    void emfPlusEmbeddedMetafileBudget();
    void emfPlusClipPathWork();
    void emfPlusPenWiderThanQtTakes();
    void emfPlusFineDashes_data();
    void emfPlusFineDashes();
    void emfPlusHostileFilesPlay_data();
    void emfPlusHostileFilesPlay();
};

void TestMetafile::rejectsBadHeaders_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a picture at all, just text");
    QByteArray emf = EmfBuilder().build(10, 10);
    QByteArray badSignature = emf;
    badSignature[40] = 'X';
    QTest::newRow("emf signature") << badSignature;
    QTest::newRow("emf header cut") << emf.left(60);
    QByteArray hugeHeader = emf;
    hugeHeader[4] = char(0xf0); // header size beyond the file
    QTest::newRow("emf header size") << hugeHeader;
    // Beyond any picture: the header is taken as damaged.
    QTest::newRow("emf too large") << EmfBuilder().build(20000000, 10);
    // A WMF without placeable header that never sets its window extent has no size.
    QByteArray wmf = QByteArray::fromHex("010009000003"
                                         "0c000000"
                                         "0000"
                                         "00000000"
                                         "0000");
    wmf += QByteArray::fromHex("030000000000");
    QTest::newRow("wmf without extent") << wmf;
}

void TestMetafile::rejectsBadHeaders() {
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(QuilloError, MetafileDocument{bytes});
}

void TestMetafile::hatchedRectangle() {
    // A cross hatch in red on a transparent background, no pen: GDI's 8 x 8 pattern is aligned
    // to the device origin and the rectangle without a pen loses its right column and bottom row.
    EmfBuilder emf;
    emf.record(39, {1, 2, 0x0000ff, 4}); // CREATEBRUSHINDIRECT hatched red HS_CROSS
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)}); // NULL_PEN
    emf.record(18, {1});                  // TRANSPARENT
    emf.record(43, {0, 0, 17, 17});
    const QImage image = renderBytes(emf.build(24, 24));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool inside = x < 16 && y < 16;
            const bool line = x % 8 == 4 || y % 8 == 6;
            const QRgb expected = inside && line ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
            QVERIFY2(image.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

void TestMetafile::clippedText() {
    EmfBuilder emf;
    QByteArray font;
    for (qint32 v : {-30, 0, 0, 0, 700})
        EmfBuilder::put32(font, quint32(v));
    font += QByteArray(8, '\0');
    const QString face = QStringLiteral("Liberation Sans");
    QByteArray faceBytes(64, '\0');
    for (int i = 0; i < face.size(); ++i)
        faceBytes[2 * i] = char(face[i].unicode());
    emf.record(82, {1}, font + faceBytes); // EXTCREATEFONTINDIRECTW
    emf.record(37, {1});
    emf.record(18, {1});            // TRANSPARENT
    emf.record(30, {0, 0, 20, 40}); // INTERSECTCLIPRECT
    const QString text = QStringLiteral("WWWW");
    QByteArray chars;
    for (QChar c : text)
        chars.append(char(c.unicode())).append('\0');
    // EXTTEXTOUTW: bounds, graphics mode, scales, reference, count, string offset, options,
    // rectangle, dx offset.
    emf.record(84, {0, 0, 0, 0, 1, 0, 0, 2, 2, qint32(text.size()), 76, 0, 0, 0, 0, 0, 0}, chars);
    const QImage image = renderBytes(emf.build(80, 40));
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (image.pixel(x, y) == qRgb(0, 0, 0))
                ++(x < 20 ? inside : outside);
    QVERIFY(inside > 20);
    QCOMPARE(outside, 0);
}

void TestMetafile::spacedTextKeepsEachCharactersPlace_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("escapement");
    QTest::addColumn<bool>("underline");
    // Upright text the face holds is drawn as one run of glyphs; a character it lacks, a turned
    // line and an underlined one are drawn a character at a time: each at its own place.
    QTest::newRow("the face's characters") << u"IIII"_qs << 0 << false;
    QTest::newRow("a character from another face") << u"I\uAC00II"_qs << 0 << false;
    QTest::newRow("underlined") << u"IIII"_qs << 0 << true;
    QTest::newRow("upside down") << u"IIII"_qs << 1800 << false;
}

void TestMetafile::spacedTextKeepsEachCharactersPlace() {
    QFETCH(QString, text);
    QFETCH(qint32, escapement);
    QFETCH(bool, underline);
    EmfBuilder emf;
    QByteArray font;
    for (qint32 v : {-30, 0, escapement, escapement, 400})
        EmfBuilder::put32(font, quint32(v));
    font += QByteArray(1, '\0') + QByteArray(1, underline ? '\1' : '\0') + QByteArray(6, '\0');
    const QString face = QStringLiteral("Liberation Sans");
    QByteArray faceBytes(64, '\0');
    for (int i = 0; i < face.size(); ++i)
        faceBytes[2 * i] = char(face[i].unicode());
    emf.record(82, {1}, font + faceBytes); // EXTCREATEFONTINDIRECTW
    emf.record(37, {1});
    emf.record(18, {1});  // TRANSPARENT
    emf.record(22, {24}); // SETTEXTALIGN: the reference is on the base line
    QByteArray chars;
    for (QChar c : text)
        chars.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    chars.append(QByteArray((4 - chars.size() % 4) % 4, '\0'));
    constexpr int Step = 40;
    QByteArray dx;
    for (qsizetype i = 0; i < text.size(); ++i)
        EmfBuilder::put32(dx, Step);
    // Upside down, the line runs leftwards from its reference and hangs below it.
    const bool upsideDown = escapement != 0;
    const QPoint reference = upsideDown ? QPoint(190, 6) : QPoint(10, 34);
    // EXTTEXTOUTW: bounds, graphics mode, scales, reference, count, string offset, options,
    // rectangle, dx offset.
    emf.record(84,
               {0, 0, 0, 0, 1, 0, 0, reference.x(), reference.y(), qint32(text.size()), 76, 0, 0, 0,
                0, 0, qint32(76 + chars.size())},
               chars + dx);
    const QImage image = renderBytes(emf.build(200, 40));
    // Whether a column holds ink, the underline's rows beside the base line left out.
    const auto inked = [&](int col) {
        for (int row = 0; row < image.height(); ++row)
            if (std::abs(row - reference.y()) > 4 && qGray(image.pixel(col, row)) < 128)
                return true;
        return false;
    };
    // Every I is the same glyph at its own place: its ink starts Step pixels on from the one
    // before, whatever stands between.
    const int direction = upsideDown ? -1 : 1;
    int first = -1; // where the first character's ink starts
    for (int col = 0; col < image.width() && first < 0; ++col) {
        const int at = upsideDown ? image.width() - 1 - col : col;
        if (inked(at))
            first = at;
    }
    QVERIFY(first >= 0);
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'I')
            continue;
        const int start = first + direction * Step * int(i);
        QVERIFY2(inked(start) || inked(start + direction),
                 qPrintable(u"no ink where character %1 starts, at %2"_qs.arg(i).arg(start)));
        QVERIFY2(!inked(start - 2 * direction),
                 qPrintable(u"ink before character %1, at %2"_qs.arg(i).arg(start)));
    }
    // The character between is drawn, in its own place.
    if (text.size() > 1 && text[1] != u'I') {
        bool between = false;
        for (int k = 2; k < Step - 4 && !between; ++k)
            between = inked(first + direction * (Step + k));
        QVERIFY2(between, "the character from another face is missing");
    }
}

void TestMetafile::stretchedBitmapWithRop() {
    // A 2 x 2 24-bit bitmap, stored bottom-up, stretched to 16 x 16 with SRCINVERT over a grey
    // rectangle: every quadrant is its colour XOR grey, with hard edges.
    EmfBuilder emf;
    greyRectangle(emf, 16, 16);
    const QByteArray bmi = bitmapHeader(2, 2, 24);
    // Bottom row: blue, green; top row: red, white (BGR, rows padded to 4 bytes).
    const QByteArray bits = QByteArray::fromHex("ff0000"
                                                "00ff00"
                                                "0000"
                                                "0000ff"
                                                "ffffff"
                                                "0000");
    // STRETCHDIBITS: bounds, dest x/y, src x/y/cx/cy, bmi offset/size, bits offset/size, usage,
    // rop, dest cx/cy. The header of this record is 80 bytes.
    emf.record(81, {0, 0, 15, 15, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00660046, 16, 16},
               bmi + bits);
    const QImage image = renderBytes(emf.build(16, 16));
    auto inverted = [](QRgb c) { return qRgb(qRed(c) ^ 0x80, qGreen(c) ^ 0x80, qBlue(c) ^ 0x80); };
    QCOMPARE(image.pixel(0, 0), inverted(qRgb(255, 0, 0)));
    QCOMPARE(image.pixel(7, 7), inverted(qRgb(255, 0, 0)));
    QCOMPARE(image.pixel(8, 0), inverted(qRgb(255, 255, 255)));
    QCOMPARE(image.pixel(0, 8), inverted(qRgb(0, 0, 255)));
    QCOMPARE(image.pixel(15, 15), inverted(qRgb(0, 255, 0)));
}

void TestMetafile::filledPath() {
    // A square and, inside it, a smaller one in the same path: alternate filling leaves a hole.
    EmfBuilder emf;
    emf.record(37, {qint32(0x80000004)}); // BLACK_BRUSH
    emf.record(59, {});                   // BEGINPATH
    emf.record(3, {0, 0, 0, 0, 4, 2, 2, 14, 2, 14, 14, 2, 14});
    emf.record(3, {0, 0, 0, 0, 4, 6, 6, 10, 6, 10, 10, 6, 10});
    emf.record(60, {});           // ENDPATH
    emf.record(62, {0, 0, 0, 0}); // FILLPATH
    const QImage image = renderBytes(emf.build(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool outer = x >= 2 && x < 14 && y >= 2 && y < 14;
            const bool hole = x >= 6 && x < 10 && y >= 6 && y < 10;
            const QRgb expected = outer && !hole ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            QVERIFY2(image.pixel(x, y) == expected,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

void TestMetafile::blackRectangle_data() {
    // Each picture, played at its natural size onto white, paints exactly this rectangle black.
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QRect>("black");

    // Scale 2 and move by (4, 4): the 4 x 4 logical rectangle covers device pixels 4 .. 11.
    EmfBuilder world;
    world.record(37, {qint32(0x80000004)});             // BLACK_BRUSH
    world.record(35, {}, float32s({2, 0, 0, 2, 4, 4})); // SETWORLDTRANSFORM
    world.record(43, {0, 0, 4, 4});
    QTest::newRow("world transform") << world.build(16, 16) << QRect(4, 4, 8, 8);

    // A clip path whose slanted edges lie far beyond the picture (a damaged file): it clips as
    // its part over the picture does, here all of it, without walking its two billion rows.
    EmfBuilder huge;
    huge.record(59, {}); // BEGINPATH
    huge.record(3, {0, 0, 0, 0, 3, -1000000000, -1000000000, 1000000000, -999999000, 0,
                    1000000000});          // POLYGON
    huge.record(60, {});                   // ENDPATH
    huge.record(67, {5});                  // SELECTCLIPPATH, RGN_COPY
    huge.record(37, {qint32(0x80000004)}); // BLACK_BRUSH
    huge.record(43, {0, 0, 16, 16});
    QTest::newRow("clip path far beyond the picture") << huge.build(16, 16) << QRect(0, 0, 16, 16);

    // A window of 8 x 4 units on a viewport of 16 x -16 pixels whose origin is the bottom-left
    // corner: y grows upwards. Anisotropic scales by 2 and -4, isotropic by 2 and -2 (the smaller
    // scale for both axes, each keeping its sign). The rectangle (1, 1)-(5, 3) spans the device
    // pixels (2, 4)-(10, 12) or (2, 10)-(10, 14); without an outline it fills one column and one
    // row less, at the right and at the bottom.
    for (const auto& [name, mode, black] :
         {std::tuple{"anisotropic, flipped viewport", 8, QRect(2, 4, 7, 7)},
          std::tuple{"isotropic, flipped viewport", 7, QRect(2, 10, 7, 3)}}) {
        EmfBuilder emf;
        emf.record(37, {qint32(0x80000004)}); // BLACK_BRUSH
        emf.record(37, {qint32(0x80000008)}); // NULL_PEN
        emf.record(17, {mode});               // SETMAPMODE
        emf.record(9, {8, 4});                // SETWINDOWEXTEX
        emf.record(11, {16, -16});            // SETVIEWPORTEXTEX
        emf.record(12, {0, 16});              // SETVIEWPORTORGEX
        emf.record(43, {1, 1, 5, 3});
        QTest::newRow(name) << emf.build(16, 16) << black;
    }

    // A record shorter than its own header ends playback: the rectangle after it is not drawn.
    WmfBuilder wmf;
    wmf.record(0x020B, {0, 0});                         // SETWINDOWORG
    wmf.record(0x020C, {16, 16});                       // SETWINDOWEXT
    wmf.rawRecord(QByteArray::fromHex("000000003500")); // REALIZEPALETTE, size 0 words
    wmf.record(0x02FC, {0, 0, 0, 0});                   // CREATEBRUSHINDIRECT black
    wmf.record(0x012D, {0});
    wmf.record(0x041B, {12, 12, 4, 4});
    QTest::newRow("malformed records end playback") << wmf.build() << QRect();
}

void TestMetafile::blackRectangle() {
    QFETCH(QByteArray, picture);
    QFETCH(QRect, black);
    const QImage image = renderBytes(picture);
    QCOMPARE(image.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QVERIFY2(image.pixel(x, y) ==
                         (black.contains(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void TestMetafile::wmfWindowMapsOntoTarget() {
    // A WMF without placeable header: window origin (100, 100) extent 40 x 20 gives a natural size
    // of 40 x 20, and a black rectangle over the window's right half fills the target's.
    WmfBuilder wmf;
    wmf.record(0x02FC, {0, 0, 0, 0}); // CREATEBRUSHINDIRECT solid black, into slot 0
    wmf.record(0x020B, {100, 100});
    wmf.record(0x020C, {20, 40});
    wmf.record(0x012D, {0});
    wmf.record(0x041B, {120, 140, 100, 120});
    const MetafileDocument document(wmf.build());
    QCOMPARE(document.naturalSize(), QSize(40, 20));
    const QImage image = render(document, QSize(80, 40));
    QCOMPARE(image.pixel(39, 20), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(41, 1), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(78, 38), qRgb(0, 0, 0));
}

void TestMetafile::textInFontCharacterSet_data() {
    // 8-bit text in a font's character set must draw what the same words in Unicode draw.
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("charset");
    QTest::addColumn<QByteArray>("chars"); // UTF-16LE when wide
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QString>("unicodeFace"); // the face that draws the Unicode text
    auto utf16 = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    QTest::newRow("symbol bytes") << "Symbol" << 2 << QByteArray("a=qS") << false
                                  << QStringLiteral(u"\u03b1=\u03b8\u03a3") << "OpenSymbol";
    QTest::newRow("symbol private use") << "Symbol" << 2 << utf16(QStringLiteral(u"\uf061\uf0b4"))
                                        << true << QStringLiteral(u"\u03b1\u00d7") << "OpenSymbol";
    QTest::newRow("cyrillic") << "Times New Roman" << 204 << QByteArray("\xc8\xcf\xd6") << false
                              << QStringLiteral(u"\u0418\u041f\u0426") << "Times New Roman";
    QTest::newRow("hangul") << "Times New Roman" << 129 << QByteArray("\xc7\xd1\xb1\xdb") << false
                            << QStringLiteral(u"\ud55c\uae00") << "Times New Roman";
}

void TestMetafile::textInFontCharacterSet() {
    QFETCH(QString, face);
    QFETCH(int, charset);
    QFETCH(QByteArray, chars);
    QFETCH(bool, wide);
    QFETCH(QString, unicode);
    QFETCH(QString, unicodeFace);
    auto draw = [](const QString& font, int set, const QByteArray& text, bool utf16, int count) {
        EmfBuilder emf;
        selectFont(emf, -24, set, font);
        emf.record(18, {1}); // TRANSPARENT
        // EXTTEXTOUTA/W: bounds, graphics mode, scales, reference, count, string offset,
        // options, rectangle, dx offset.
        emf.record(utf16 ? 84 : 83, {0, 0, 0, 0, 1, 0, 0, 4, 4, count, 76, 0, 0, 0, 0, 0, 0}, text);
        return renderBytes(emf.build(120, 40));
    };
    const QImage expected =
        draw(unicodeFace, 0,
             QByteArray(reinterpret_cast<const char*>(unicode.utf16()), unicode.size() * 2), true,
             int(unicode.size()));
    const QImage actual =
        draw(face, charset, chars, wide, int(wide ? chars.size() / 2 : chars.size()));
    QVERIFY(expected != render(MetafileDocument(EmfBuilder().build(120, 40)), {120, 40}));
    QCOMPARE(actual, expected);
}

void TestMetafile::wmfRegions_data() {
    // A region of two scans: 2..5 x 2..5 and 10..13 x 2..5 above, 2..13 x 10..13 below.
    QTest::addColumn<QString>("use");
    QTest::newRow("clip") << "clip";
    QTest::newRow("fill") << "fill";
    QTest::newRow("frame") << "frame";
}

void TestMetafile::wmfRegions() {
    QFETCH(QString, use);
    QByteArray region;
    for (qint16 v :
         {0, 6, 0, 0, 0, 2, 4, 2, 2, 14, 14, 4, 2, 6, 2, 6, 10, 14, 4, 2, 10, 14, 2, 14, 2})
        WmfBuilder::put16(region, quint16(v));
    region[8] = char(region.size()); // region size: the whole object
    WmfBuilder wmf;
    wmf.record(0x020C, {16, 16});        // SETWINDOWEXT
    wmf.record(0x06FF, {}, region);      // CREATEREGION -> slot 0
    wmf.record(0x02FC, {0, 0, 0, 0});    // CREATEBRUSHINDIRECT black -> slot 1
    wmf.record(0x02FA, {5, 0, 0, 0, 0}); // CREATEPENINDIRECT PS_NULL -> slot 2
    wmf.record(0x012D, {1});
    wmf.record(0x012D, {2});
    if (use == QLatin1String("clip")) {
        wmf.record(0x012C, {0});            // SELECTCLIPREGION
        wmf.record(0x041B, {17, 17, 0, 0}); // RECTANGLE over everything
    } else if (use == QLatin1String("fill")) {
        wmf.record(0x0228, {0, 1}); // FILLREGION
    } else {
        wmf.record(0x0429, {0, 1, 1, 1}); // FRAMEREGION one unit wide
    }
    const QImage image = renderBytes(wmf.build());
    QCOMPARE(image.size(), QSize(16, 16));
    auto inRegion = [](int x, int y) {
        return (y >= 2 && y < 6 && ((x >= 2 && x < 6) || (x >= 10 && x < 14))) ||
               (y >= 10 && y < 14 && x >= 2 && x < 14);
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool black = inRegion(x, y);
            if (use == QLatin1String("frame"))
                black = black && !(inRegion(x - 1, y) && inRegion(x + 1, y) && inRegion(x, y - 1) &&
                                   inRegion(x, y + 1));
            QVERIFY2(image.pixel(x, y) == (black ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

void TestMetafile::blendedBitmaps_data() {
    // A 2 x 1 bitmap stretched over an 8 x 4 grey rectangle: its left pixel shows, its right
    // one is left out by its alpha (AlphaBlend) or by its colour (TransparentBlt).
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("function"); // BLENDFUNCTION or the transparent colour
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("pixels");
    QTest::addColumn<QRgb>("left");
    QTest::newRow("alpha channel") << 114 << 0x01ff0000u << 32
                                   << QByteArray::fromHex("ff0000ff"
                                                          "00000000")
                                   << qRgb(0, 0, 255);
    QTest::newRow("colour key") << 116 << 0x0000ff00u << 24
                                << QByteArray::fromHex("0000ff"
                                                       "00ff00"
                                                       "0000")
                                << qRgb(255, 0, 0);
    // Index 14 of the default palette is pure green.
    QTest::newRow("colour key as a palette index") << 116 << 0x0100000eu << 24
                                                   << QByteArray::fromHex("0000ff"
                                                                          "00ff00"
                                                                          "0000")
                                                   << qRgb(255, 0, 0);
}

void TestMetafile::blendedBitmaps() {
    QFETCH(int, type);
    QFETCH(quint32, function);
    QFETCH(int, bits);
    QFETCH(QByteArray, pixels);
    QFETCH(QRgb, left);
    EmfBuilder emf;
    greyRectangle(emf, 8, 4);
    const QByteArray bmi = bitmapHeader(2, 1, bits);
    // bounds, destination, function, source origin, source transform, background, usage,
    // bitmap offsets and sizes, source size. The record's fixed part is 108 bytes.
    emf.record(type,
               {0,          0, 7, 3, 0, 0,   8,  4,   qint32(function),      0, 0, 0x3f800000, 0, 0,
                0x3f800000, 0, 0, 0, 0, 108, 40, 148, qint32(pixels.size()), 2, 1},
               bmi + pixels);
    const QImage image = renderBytes(emf.build(8, 4));
    QCOMPARE(image.pixel(0, 0), left);
    QCOMPARE(image.pixel(3, 3), left);
    QCOMPARE(image.pixel(4, 0), qRgb(128, 128, 128));
    QCOMPARE(image.pixel(7, 3), qRgb(128, 128, 128));
}

void TestMetafile::shadedTriangle() {
    // GRADIENTFILL with one triangle: red, green and blue corners blend across it.
    EmfBuilder emf;
    emf.record(118, {0,  0,      32,
                     32, 3,      1,
                     2, // bounds, vertices, triangles, GRADIENT_FILL_TRIANGLE
                     0,  0,      0xff00,
                     0, // x, y, red and green, blue and alpha
                     32, 0,      qint32(0xff000000),
                     0,  0,      32,
                     0,  0xff00, 0,
                     1,  2});
    const QImage image = renderBytes(emf.build(32, 32));
    auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) < 24 && std::abs(qGreen(p) - qGreen(q)) < 24 &&
               std::abs(qBlue(p) - qBlue(q)) < 24;
    };
    QVERIFY(near(image.pixel(0, 0), qRgb(255, 0, 0)));
    QVERIFY(near(image.pixel(30, 0), qRgb(255 * 1 / 16, 255 * 15 / 16, 0)));
    QVERIFY(near(image.pixel(0, 30), qRgb(255 * 1 / 16, 0, 255 * 15 / 16)));
    QVERIFY(near(image.pixel(10, 10), qRgb(255 * 11 / 32, 255 * 21 / 64, 255 * 21 / 64)));
    QCOMPARE(image.pixel(20, 20), qRgb(255, 255, 255));
}

void TestMetafile::penMixModes_data() {
    // A red fill over grey under each mix mode.
    QTest::addColumn<int>("rop2");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("black") << 1 << qRgb(0, 0, 0);
    QTest::newRow("not destination") << 6 << qRgb(127, 127, 127);
    QTest::newRow("xor") << 7 << qRgb(127, 128, 128);
    QTest::newRow("and") << 9 << qRgb(128, 0, 0);
    QTest::newRow("nop") << 11 << qRgb(128, 128, 128);
    QTest::newRow("merge not pen") << 12 << qRgb(128, 255, 255);
    QTest::newRow("copy") << 13 << qRgb(255, 0, 0);
}

void TestMetafile::penMixModes() {
    QFETCH(int, rop2);
    QFETCH(QRgb, expected);
    EmfBuilder emf;
    greyRectangle(emf, 8, 8);
    emf.record(39, {2, 0, 0x0000ff, 0}); // red brush
    emf.record(37, {2});
    emf.record(20, {rop2}); // SETROP2
    emf.record(43, {0, 0, 9, 9});
    const QImage image = renderBytes(emf.build(8, 8));
    QCOMPARE(image.pixel(0, 0), expected);
    QCOMPARE(image.pixel(7, 7), expected);
}

void TestMetafile::largeFrameDrawsAtAskedSize() {
    // A frame beyond the picture limits opens; grey covers its left half (without an outline a
    // rectangle ends one output pixel before its mapped right edge, here 211).
    EmfBuilder emf;
    greyRectangle(emf, 21099, 21099);
    const MetafileDocument document(emf.build(42000, 21000));
    QCOMPARE(document.naturalSize(), QSize(42000, 21000));
    QVERIFY(!document.drawableAtNaturalSize());
    try {
        document.requireDrawableAtNaturalSize();
        QFAIL("no error at the natural size");
    } catch (const QuilloError& e) {
        QCOMPARE(e.message(), QStringLiteral("The metafile is too large (42000 x 21000)"));
    }

    const QImage image = render(document, QSize(420, 210));
    for (int y : {0, 105, 209}) {
        QCOMPARE(image.pixel(0, y), qRgb(128, 128, 128));
        QCOMPARE(image.pixel(209, y), qRgb(128, 128, 128));
        QCOMPARE(image.pixel(210, y), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(419, y), qRgb(255, 255, 255));
    }
}

void TestMetafile::rasterOperationOnlyWhereItShows() {
    // A frame of 16 million pixels square cut by a small image, as a canvas shows a picture at
    // its natural size: a white pixel stretched over the whole frame with SRCINVERT inverts
    // what shows. Computed for the whole frame it could not be allocated and would draw
    // nothing.
    constexpr int Side = 16000000;
    EmfBuilder emf;
    greyRectangle(emf, Side, Side);
    emf.record(
        81, {0, 0, Side - 1, Side - 1, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00660046, Side, Side},
        bitmapHeader(1, 1, 24) + QByteArray::fromHex("ffffff00"));
    const MetafileDocument document(emf.build(Side, Side));
    QImage image(400, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.play(painter, QRect(0, 0, Side, Side));
    painter.end();
    QCOMPARE(image.pixel(0, 0), qRgb(127, 127, 127));
    QCOMPARE(image.pixel(399, 219), qRgb(127, 127, 127));
}

void TestMetafile::renderToolDrawsOnlyAtTheAskedSize() {
    // A frame of 14031 x 9921 pixels (within the picture limits) drawn at 400 x 283 by the
    // render tool, with its address space held to 400 MB: an image of the natural size alone
    // would need 557 MB, so the tool succeeds only if it never makes one.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit");
#else
    QTemporaryDir dir;
    EmfBuilder emf;
    greyRectangle(emf, 7015, 9921);
    // A white pixel stretched over the whole frame with SRCINVERT: a raster operation that
    // reads the output back reads only what can show.
    emf.record(81,
               {0, 0, 14030, 9920, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00660046, 14031, 9921},
               bitmapHeader(1, 1, 24) + QByteArray::fromHex("ffffff00"));
    QFile file(dir.filePath(QStringLiteral("sheet.emf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(emf.build(14031, 9921));
    file.close();
    const QString png = dir.filePath(QStringLiteral("sheet.png"));
    auto run = [&](const QStringList& size) {
        QProcess tool;
        tool.start(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"),
                               QStringLiteral("ulimit -v 400000 && exec \"$0\" \"$@\""),
                               QStringLiteral(QUILLO_METAFILE_RENDER), file.fileName(), png} +
                       size);
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit
                   ? tool.exitCode()
                   : -1;
    };
    QCOMPARE(run({QStringLiteral("400"), QStringLiteral("283")}), 0);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(400, 283));
    QCOMPARE(image.pixelColor(10, 270), QColor(127, 127, 127));
    QCOMPARE(image.pixelColor(390, 270), QColor(Qt::black));
    // At the natural size the tool draws in bands, each far smaller than the whole image.
    QCOMPARE(run({}), 0);
#endif
}

namespace {

// What a palette test does before it fills with a brush of the colour reference.
enum PaletteSteps {
    NoPalette = 0,
    SelectPalette = 1,  // create, select and realize: (10, 20, 30), (200, 100, 50), (0, 0, 255)
    SetSecondGreen = 2, // then set entry 1 to (0, 255, 0)
    ShrinkToOne = 4,    // then resize the palette to 1 entry
};

QByteArray paletteEntries(std::initializer_list<QRgb> colors) {
    QByteArray out;
    for (QRgb c : colors)
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c))).append('\0');
    return out;
}

// An 8 x 8 picture filled, without outline, by a solid brush of the colour reference.
QByteArray paletteSwatch(bool emf, int steps, quint32 colorRef) {
    const QByteArray entries =
        paletteEntries({qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 0, 255)});
    const QByteArray green = paletteEntries({qRgb(0, 255, 0)});
    if (emf) {
        EmfBuilder e;
        if (steps & SelectPalette) {
            e.record(49, {2, 0x00030300}, entries); // CREATEPALETTE: version, 3 entries
            e.record(48, {2});                      // SELECTPALETTE
            e.record(52, {});                       // REALIZEPALETTE
        }
        if (steps & SetSecondGreen)
            e.record(50, {2, 1, 1}, green); // SETPALETTEENTRIES: start 1, one entry
        if (steps & ShrinkToOne)
            e.record(51, {2, 1});                  // RESIZEPALETTE
        e.record(39, {1, 0, qint32(colorRef), 0}); // CREATEBRUSHINDIRECT solid
        e.record(37, {1});
        e.record(37, {qint32(0x80000008)}); // NULL_PEN
        e.record(43, {0, 0, 9, 9});
        return e.build(8, 8);
    }
    WmfBuilder w;
    w.record(0x020C, {8, 8}); // SETWINDOWEXT
    if (steps & SelectPalette) {
        w.record(0x00F7, {0x0300, 3}, entries); // CREATEPALETTE into slot 0
        w.record(0x0234, {0});                  // SELECTPALETTE
        w.record(0x0035, {});                   // REALIZEPALETTE
    }
    if (steps & SetSecondGreen)
        w.record(0x0037, {1, 1}, green); // SETPALENTRIES: start 1, one entry
    if (steps & ShrinkToOne)
        w.record(0x0139, {1});         // RESIZEPALETTE
    w.record(0x02FA, {5, 0, 0, 0, 0}); // CREATEPENINDIRECT PS_NULL
    w.record(0x012D, {qint16(steps & SelectPalette ? 1 : 0)});
    w.record(0x02FC, {0, qint16(colorRef & 0xffff), qint16(colorRef >> 16), 0}); // solid brush
    w.record(0x012D, {qint16(steps & SelectPalette ? 2 : 1)});
    w.record(0x041B, {9, 9, 0, 0}); // RECTANGLE
    return w.build();
}

} // namespace

void TestMetafile::paletteColours_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<quint32>("colorRef");
    QTest::addColumn<QRgb>("expected");
    struct Case {
        const char* name;
        int steps;
        quint32 colorRef;
        QRgb expected;
    };
    const Case cases[] = {
        {"index", SelectPalette, 0x01000001, qRgb(200, 100, 50)},
        {"index beyond the palette", SelectPalette, 0x01000003, qRgb(0, 0, 0)},
        {"palette-relative: nearest entry", SelectPalette, 0x023c6ebe, qRgb(200, 100, 50)},
        {"plain RGB ignores the palette", SelectPalette, 0x00030201, qRgb(1, 2, 3)},
        {"system palette index", NoPalette, 0x01000009, qRgb(166, 202, 240)},
        {"palette-relative without a palette: the colour", NoPalette, 0x020505fa, qRgb(250, 5, 5)},
        {"entry set", SelectPalette | SetSecondGreen, 0x01000001, qRgb(0, 255, 0)},
        {"resized smaller", SelectPalette | ShrinkToOne, 0x01000001, qRgb(0, 0, 0)},
        {"stock palette keeps its entries", NoPalette | SetSecondGreen, 0x01000001,
         qRgb(128, 0, 0)},
    };
    for (bool emf : {false, true})
        for (const Case& c : cases)
            QTest::addRow("%s %s", emf ? "emf" : "wmf", c.name)
                << (c.steps | (emf ? 0x100 : 0)) << c.colorRef << c.expected;
}

void TestMetafile::paletteColours() {
    QFETCH(int, steps);
    QFETCH(quint32, colorRef);
    QFETCH(QRgb, expected);
    const QImage image = renderBytes(paletteSwatch(steps & 0x100, steps & 0xff, colorRef));
    QCOMPARE(image.size(), QSize(8, 8));
    QCOMPARE(image.pixel(0, 0), expected);
    QCOMPARE(image.pixel(7, 7), expected);
}

namespace {

constexpr qint32 FloatOne = 0x3f800000;
constexpr QRgb Grey = qRgb(128, 128, 128);

// 24-bit pixels, rows given top to bottom, stored bottom-up with rows padded to 4 bytes.
QByteArray bgrRows(std::initializer_list<std::initializer_list<QRgb>> rows) {
    QList<QByteArray> stored;
    for (const auto& row : rows) {
        QByteArray line;
        for (QRgb c : row)
            line.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        while (line.size() % 4)
            line.append('\0');
        stored.prepend(line);
    }
    return stored.join();
}

// An 8 x 8 EMF picture: grey without outline, then a solid brush of `brush` selected (slot
// 2), then what add writes.
template <typename Add> QByteArray emfOverGrey(quint32 brush, Add add) {
    EmfBuilder emf;
    greyRectangle(emf, 8, 8);
    emf.record(39, {2, 0, qint32(brush), 0}); // CREATEBRUSHINDIRECT
    emf.record(37, {2});
    add(emf);
    return emf.build(8, 8);
}

// EMR_BITBLT (76), STRETCHBLT (77, with the source size) or MASKBLT (78, with the mask's
// fields in maskFields and its bitmap after the source's): destination, operation, source origin
// and transform offset, colour usage, the BITMAPINFO and bits.
void emfBlit(EmfBuilder& emf, quint32 type, QRect dest, quint32 rop, QPoint src, QSize srcSize,
             const QByteArray& bmi, const QByteArray& bits, quint32 usage = 0,
             QPointF xformOffset = {}, const QByteArray& maskBmi = {},
             const QByteArray& maskBits = {}, QPoint maskOrigin = {}) {
    const qint32 fixed = type == 76 ? 100 : type == 77 ? 108 : 128;
    float dx = float(xformOffset.x()), dy = float(xformOffset.y());
    qint32 dxBits, dyBits;
    std::memcpy(&dxBits, &dx, 4);
    std::memcpy(&dyBits, &dy, 4);
    QByteArray tail = bmi + bits + maskBmi + maskBits;
    QByteArray extra;
    if (type == 77) {
        EmfBuilder::put32(extra, quint32(srcSize.width()));
        EmfBuilder::put32(extra, quint32(srcSize.height()));
    } else if (type == 78) {
        const qint32 maskAt = fixed + qint32(bmi.size() + bits.size());
        for (qint32 v : {maskOrigin.x(), maskOrigin.y(), 0, maskAt, qint32(maskBmi.size()),
                         maskAt + qint32(maskBmi.size()), qint32(maskBits.size())})
            EmfBuilder::put32(extra, quint32(v));
    }
    emf.record(type,
               {0,
                0,
                7,
                7,
                dest.x(),
                dest.y(),
                dest.width(),
                dest.height(),
                qint32(rop),
                src.x(),
                src.y(),
                FloatOne,
                0,
                0,
                FloatOne,
                dxBits,
                dyBits,
                0,
                qint32(usage),
                fixed,
                qint32(bmi.size()),
                fixed + qint32(bmi.size()),
                qint32(bits.size())},
               extra + tail);
}

// A small WMF picture: 8 x 8 window, grey without outline (pen slot 0, brush slot 1), then
// what add writes.
template <typename Add> QByteArray wmfOverGrey(Add add) {
    WmfBuilder wmf;
    wmf.record(0x020C, {8, 8});                                 // SETWINDOWEXT
    wmf.record(0x02FA, {5, 0, 0, 0, 0});                        // CREATEPENINDIRECT PS_NULL
    wmf.record(0x012D, {0});                                    // SELECTOBJECT
    wmf.record(0x02FC, {0, qint16(0x8080), qint16(0x0080), 0}); // grey brush
    wmf.record(0x012D, {1});
    wmf.record(0x041B, {9, 9, 0, 0}); // RECTANGLE
    add(wmf);
    return wmf.build();
}

struct Pixel {
    QPoint at;
    QRgb color;
};

} // namespace

Q_DECLARE_METATYPE(QList<Pixel>)

void TestMetafile::bitmapRecords_data() {
    // Each picture draws one bitmap record over grey; the listed pixels show what the record's
    // fields say: source offsets, mirrored and stretched destinations, scan ranges, colour
    // tables of palette indexes, masks, device-dependent bitmaps and stretch modes.
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QList<Pixel>>("pixels");
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const QByteArray quad = bgrRows({{red, green}, {blue, white}});

    QTest::newRow("emf BitBlt from a source offset") << emfOverGrey(0, [&](EmfBuilder& e) {
        emfBlit(e, 76, QRect(2, 2, 1, 1), 0x00CC0020, QPoint(1, 1), {}, bitmapHeader(2, 2, 24),
                quad);
    }) << QList<Pixel>{{{2, 2}, white}, {{3, 2}, Grey}, {{1, 2}, Grey}};
    QTest::newRow("emf BitBlt without the source it needs draws nothing")
        << emfOverGrey(0xff0000,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 76, QRect(2, 2, 2, 2), 0x00CC0020, QPoint(0, 0), {}, {}, {});
                       })
        << QList<Pixel>{{{2, 2}, Grey}, {{3, 3}, Grey}};
    QTest::newRow("wmf PatBlt form of DIBBITBLT paints the brush")
        << wmfOverGrey([&](WmfBuilder& w) {
               w.record(0x02FC, {0, 0x00ff, 0, 0}); // red brush
               w.record(0x012D, {2});
               w.record(0x0940, {0x0021, 0x00f0, 0, 0, 0, 2, 2, 0, 0});
           })
        << QList<Pixel>{{{0, 0}, red}, {{1, 1}, red}, {{2, 2}, Grey}};
    // Without a bitmap the blits take the picture drawn so far as their source: here its
    // red corner (0, 0) .. (2, 2).
    const auto redCorner = [](WmfBuilder& w) {
        w.record(0x02FC, {0, 0x00ff, 0, 0}); // red brush
        w.record(0x012D, {2});
        w.record(0x0940, {0x0021, 0x00f0, 0, 0, 0, 2, 2, 0, 0});
    };
    QTest::newRow("wmf DIBBITBLT without a bitmap copies the picture")
        << wmfOverGrey([&](WmfBuilder& w) {
               redCorner(w);
               w.record(0x0940, {0x0020, 0x00cc, 1, 1, 0, 2, 2, 4, 4});
           })
        << QList<Pixel>{{{4, 4}, red}, {{5, 4}, Grey}, {{4, 5}, Grey}, {{3, 3}, Grey}};
    QTest::newRow("wmf DIBSTRETCHBLT without a bitmap stretches the picture")
        << wmfOverGrey([&](WmfBuilder& w) {
               redCorner(w);
               w.record(0x0B41, {0x0020, 0x00cc, 2, 2, 0, 0, 0, 4, 4, 4, 4});
           })
        << QList<Pixel>{{{4, 4}, red}, {{7, 7}, red}, {{3, 7}, Grey}, {{0, 0}, red}};
    QTest::newRow("wmf DIBBITBLT without a bitmap inverts with the picture")
        << wmfOverGrey([&](WmfBuilder& w) {
               redCorner(w);
               w.record(0x0940, {0x0046, 0x0066, 0, 0, 0, 2, 2, 1, 1});
           })
        << QList<Pixel>{{{0, 0}, red}, {{1, 1}, black}, {{2, 2}, qRgb(127, 128, 128)}};
    QTest::newRow("emf BitBlt source offset through the source transform")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 76, QRect(2, 2, 1, 1), 0x00CC0020, QPoint(0, 0), {},
                                   bitmapHeader(2, 2, 24), quad, 0, QPointF(1, 0));
                       })
        << QList<Pixel>{{{2, 2}, green}};
    QTest::newRow("emf StretchBlt mirrored by a negative width")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 77, QRect(8, 0, -8, 4), 0x00CC0020, QPoint(0, 0), QSize(2, 1),
                                   bitmapHeader(2, 2, 24), quad);
                       })
        << QList<Pixel>{
               {{0, 0}, green}, {{3, 3}, green}, {{4, 0}, red}, {{7, 3}, red}, {{0, 4}, Grey}};
    QTest::newRow("emf StretchDIBits counts a bottom-up source from the bottom")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           const QByteArray bmi = bitmapHeader(2, 2, 24);
                           e.record(81,
                                    {0, 0, 7, 7, 0, 0, 0, 0, 2, 1, 80, 40, 120, qint32(quad.size()),
                                     0, 0x00CC0020, 8, 8},
                                    bmi + quad);
                       })
        << QList<Pixel>{{{0, 0}, blue}, {{7, 7}, white}};

    // SetDIBitsToDevice: a 1 x 4 bitmap of which the bits hold only scan 2 (from the bottom):
    // of the destination's four rows only the second from the top is drawn.
    QTest::newRow("emf SetDIBitsToDevice draws the scans it holds")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           const QByteArray bmi = bitmapHeader(1, 4, 24);
                           const QByteArray bits = bgrRows({{red}});
                           e.record(80,
                                    {0, 0, 7, 7, 3, 0, 0, 0, 1, 4, 76, 40, 116, qint32(bits.size()),
                                     0, 2, 1},
                                    bmi + bits);
                       })
        << QList<Pixel>{{{3, 1}, red}, {{3, 0}, Grey}, {{3, 2}, Grey}, {{3, 3}, Grey}};

    // DIB_PAL_COLORS: the colour table holds indexes 2 and 0 into the selected palette.
    const QByteArray paletteBits = QByteArray::fromHex("80000000"); // pixels 1, 0
    QTest::newRow("emf colour table of palette indexes") << emfOverGrey(0, [&](EmfBuilder& e) {
        e.record(49, {3, 0x00030300},
                 paletteEntries({qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 0, 255)}));
        e.record(48, {3}); // SELECTPALETTE
        QByteArray bmi = bitmapHeader(2, 1, 1);
        bmi += QByteArray::fromHex("02000000");
        e.record(81, {0, 0, 7, 7, 0, 0, 0, 0, 2, 1, 80, 44, 124, 4, 1, 0x00CC0020, 8, 8},
                 bmi + paletteBits);
    }) << QList<Pixel>{{{0, 0}, qRgb(10, 20, 30)}, {{7, 7}, qRgb(0, 0, 255)}};

    // Colour usage 2 is not 1: its colour table holds colours (red, green), whatever palette is
    // selected.
    QTest::newRow("emf colour usage 2 takes the colour table as colours")
        << emfOverGrey(
               0,
               [&](EmfBuilder& e) {
                   e.record(
                       49, {3, 0x00030300},
                       paletteEntries({qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 0, 255)}));
                   e.record(48, {3}); // SELECTPALETTE
                   const QByteArray bmi =
                       bitmapHeader(2, 1, 1) + QByteArray::fromHex("0000ff0000ff0000");
                   e.record(81, {0, 0, 7, 7, 0, 0, 0, 0, 2, 1, 80, 48, 128, 4, 2, 0x00CC0020, 8, 8},
                            bmi + paletteBits);
               })
        << QList<Pixel>{{{0, 0}, green}, {{7, 7}, red}};

    // MaskBlt with a 2 x 1 mask (left bit 1, right bit 0) under a red source: the low three
    // bytes of the code apply where the mask is 1, the top byte where it is 0.
    const QByteArray redPair = bgrRows({{red, red}});
    const QByteArray maskBmi = bitmapHeader(2, 1, 1) + QByteArray::fromHex("00000000ffffff00");
    const QByteArray maskBits = QByteArray::fromHex("80000000");
    QTest::newRow("emf MaskBlt keeps the destination where the mask is 0")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 78, QRect(0, 0, 2, 1), 0xAACC0020, QPoint(0, 0), {},
                                   bitmapHeader(2, 1, 24), redPair, 0, {}, maskBmi, maskBits);
                       })
        << QList<Pixel>{{{0, 0}, red}, {{1, 0}, Grey}};
    QTest::newRow("emf MaskBlt blackens where the mask is 0") << emfOverGrey(0, [&](EmfBuilder& e) {
        emfBlit(e, 78, QRect(0, 0, 2, 1), 0x00CC0020, QPoint(0, 0), {}, bitmapHeader(2, 1, 24),
                redPair, 0, {}, maskBmi, maskBits);
    }) << QList<Pixel>{{{0, 0}, red}, {{1, 0}, black}};
    QTest::newRow("emf MaskBlt mask offset") << emfOverGrey(0, [&](EmfBuilder& e) {
        emfBlit(e, 78, QRect(0, 0, 1, 1), 0xAACC0020, QPoint(0, 0), {}, bitmapHeader(2, 1, 24),
                redPair, 0, {}, maskBmi, maskBits, QPoint(1, 0));
    }) << QList<Pixel>{{{0, 0}, Grey}};

    QTest::newRow("emf MaskBlt with its mask beyond any offset: the mask's 0 everywhere")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 78, QRect(0, 0, 2, 1), 0xAACC0020, QPoint(0, 0), {},
                                   bitmapHeader(2, 1, 24), redPair, 0, {}, maskBmi, maskBits,
                                   QPoint(std::numeric_limits<qint32>::min(), 0));
                       })
        << QList<Pixel>{{{0, 0}, Grey}, {{1, 0}, Grey}};
    QTest::newRow("emf MaskBlt from a source origin beyond any offset draws nothing")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 78, QRect(0, 0, 2, 1), 0x00CC0020,
                                   QPoint(std::numeric_limits<qint32>::min(), 0), {},
                                   bitmapHeader(2, 1, 24), redPair, 0, {}, maskBmi, maskBits);
                       })
        << QList<Pixel>{{{0, 0}, Grey}, {{1, 0}, Grey}};
    QTest::newRow("emf MaskBlt without a source: the mask lies over the destination")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 78, QRect(0, 0, 2, 1), 0xAAFF0062, QPoint(0, 0), {}, {}, {},
                                   0, {}, maskBmi, maskBits);
                       })
        << QList<Pixel>{{{0, 0}, white}, {{1, 0}, Grey}};

    // PlgBlt: the source's top-left, top-right and bottom-left land on the three points; the
    // mask's 0 bits leave the destination.
    QTest::newRow("emf PlgBlt mirrored, with a mask") << emfOverGrey(0, [&](EmfBuilder& e) {
        const QByteArray bmi = bitmapHeader(2, 1, 24);
        const qint32 at = 140;
        e.record(79,
                 {0,
                  0,
                  7,
                  7,
                  8,
                  0,
                  0,
                  0,
                  8,
                  4,
                  0,
                  0,
                  2,
                  1,
                  FloatOne,
                  0,
                  0,
                  FloatOne,
                  0,
                  0,
                  0,
                  0,
                  at,
                  40,
                  at + 40,
                  8,
                  0,
                  0,
                  0,
                  at + 48,
                  qint32(maskBmi.size()),
                  at + 48 + qint32(maskBmi.size()),
                  4},
                 bmi + bgrRows({{red, blue}}) + maskBmi + maskBits);
    }) << QList<Pixel>{{{7, 0}, red}, {{4, 3}, red}, {{3, 0}, Grey}, {{0, 3}, Grey}};

    // Shrinking a black and white pair into one pixel, by the stretch mode.
    const QByteArray blackWhite = bgrRows({{black, white}});
    for (const auto& [mode, name, expected] :
         {std::tuple{1, "BLACKONWHITE keeps black", black},
          std::tuple{2, "WHITEONBLACK keeps white", white},
          std::tuple{4, "HALFTONE averages", qRgb(128, 128, 128)}})
        QTest::addRow("emf StretchBlt shrunk, %s", name) << emfOverGrey(0, [&](EmfBuilder& e) {
            e.record(21, {mode}); // SETSTRETCHBLTMODE
            emfBlit(e, 77, QRect(0, 0, 1, 1), 0x00CC0020, QPoint(0, 0), QSize(2, 1),
                    bitmapHeader(2, 1, 24), blackWhite);
        }) << QList<Pixel>{{{0, 0}, expected}, {{1, 0}, Grey}};

    // Records that claim far more than the output shows: only what shows is computed, from
    // the bitmap's own pixels.
    const QRgb purple = qRgb(128, 0, 128);
    const QByteArray redBlue = bgrRows({{red, blue}});
    constexpr qint32 Billion = 1000000000;
    QTest::newRow("emf StretchBlt a billion pixels wide paints what shows")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           emfBlit(e, 77, QRect(0, 0, Billion, 8), 0x00CC0020, QPoint(0, 0),
                                   QSize(2, 1), bitmapHeader(2, 1, 24), redBlue);
                       })
        << QList<Pixel>{{{0, 0}, red}, {{7, 7}, red}};
    QTest::newRow("emf StretchBlt HALFTONE blocks beyond the bitmap take only its pixels")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           e.record(21, {4});
                           emfBlit(e, 77, QRect(0, 0, 2, 1), 0x00CC0020, QPoint(0, 0), QSize(4, 1),
                                   bitmapHeader(2, 1, 24), redBlue);
                       })
        << QList<Pixel>{{{0, 0}, purple}, {{1, 0}, Grey}};
    // Shrunk as a whole, the source of 20 million pixels square would be 10 million square.
    QTest::newRow("emf StretchBlt HALFTONE of a source 20 million pixels square")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           e.record(21, {4});
                           emfBlit(e, 77, QRect(0, 0, Billion, Billion), 0x00CC0020, QPoint(0, 0),
                                   QSize(20000000, 20000000), bitmapHeader(2, 1, 24), redBlue);
                       })
        << QList<Pixel>{{{0, 0}, purple}, {{1, 0}, Grey}, {{0, 1}, Grey}};
    QTest::newRow("emf MaskBlt without a source over a destination 20000 pixels wide")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           // BLACKNESS where the mask is 0, as it is beyond the mask.
                           emfBlit(e, 78, QRect(-10000, 0, 20000, 8), 0x00FF0062, QPoint(0, 0), {},
                                   {}, {}, 0, {}, maskBmi, maskBits);
                       })
        << QList<Pixel>{{{0, 0}, black}, {{7, 7}, black}};
    // RLE8, black and white: two white pixels at the start of the bottom row, then the end.
    const QByteArray rleBmi = QByteArray::fromHex("00000000ffffff00");
    const auto rleBitmap = [&](int side) {
        QByteArray bmi;
        for (qint32 v : {40, side, side, 1 | (8 << 16), 1, 0, 0, 0, 2, 0})
            EmfBuilder::put32(bmi, quint32(v));
        return bmi + rleBmi;
    };
    const QByteArray rleBits = QByteArray::fromHex("02010001");
    for (const auto& [side, name, expected] :
         {std::tuple{2, "a small one draws", white},
          std::tuple{16384, "one of 16384 x 16384 pixels in 4 bytes draws nothing", Grey}})
        QTest::addRow("emf StretchDIBits of an RLE bitmap, %s", name)
            << emfOverGrey(0,
                           [&](EmfBuilder& e) {
                               e.record(81,
                                        {0, 0, 7, 7, 0, 0, 0, 0, side, side, 80, 48, 128, 4, 0,
                                         0x00CC0020, 8, 8},
                                        rleBitmap(side) + rleBits);
                           })
            << QList<Pixel>{{{0, 7}, expected}};
    // A monochrome pattern of 16 x 16 larger than the fill, its column 5 set: the fill shows
    // the pattern from the output's origin, 0 bits in the text colour and 1 bits in the
    // background colour.
    QTest::newRow("emf monochrome pattern larger than the fill")
        << emfOverGrey(0,
                       [&](EmfBuilder& e) {
                           e.record(24, {0x0000ff}); // SETTEXTCOLOR red
                           e.record(25, {0xff0000}); // SETBKCOLOR blue
                           const QByteArray bmi = bitmapHeader(16, 16, 1) + rleBmi;
                           e.record(93, {3, 0, 32, 48, 80, 64},
                                    bmi + QByteArray::fromHex("04000000").repeated(16));
                           e.record(37, {3});
                           e.record(43, {3, 2, 9, 7}); // RECTANGLE
                       })
        << QList<Pixel>{
               {{4, 3}, red}, {{5, 3}, blue}, {{5, 5}, blue}, {{6, 4}, red}, {{2, 2}, Grey}};

    // Device-dependent bitmaps in the old WMF records.
    QTest::newRow("wmf BitBlt of a monochrome device bitmap: text and background colours")
        << wmfOverGrey([&](WmfBuilder& w) {
               w.record(0x0209, {0x00ff, 0});      // SETTEXTCOLOR red
               w.record(0x0201, {0x0000, 0x00ff}); // SETBKCOLOR blue
               // 2 x 1, 2 bytes a row: bits 0, 1.
               w.record(0x0922, {0x0020, 0x00cc, 0, 0, 1, 2, 0, 0, 0, 2, 1, 2, 0x0101, 0x0040});
           })
        << QList<Pixel>{{{0, 0}, red}, {{1, 0}, blue}, {{2, 0}, Grey}};
    QTest::newRow("wmf StretchBlt of a 24-bit device bitmap, from a source offset")
        << wmfOverGrey([&](WmfBuilder& w) {
               // 2 x 1, 6 bytes a row: red, green (blue, green, red order).
               w.record(0x0B23, {0x0020, 0x00cc, 1, 1, 0, 1, 4, 4, 0, 0, 0, 2, 1, 6, 0x1801},
                        QByteArray::fromHex("0000ff00ff00"));
           })
        << QList<Pixel>{{{0, 0}, green}, {{3, 3}, green}, {{4, 4}, Grey}};
    QTest::newRow("wmf SetDIBitsToDevice draws the scans it holds") << wmfOverGrey([&](WmfBuilder&
                                                                                           w) {
        w.record(0x0D33, {0, 1, 2, 0, 0, 4, 1, 0, 3}, bitmapHeader(1, 4, 24) + bgrRows({{red}}));
    }) << QList<Pixel>{{{3, 1}, red}, {{3, 0}, Grey}, {{3, 3}, Grey}};
    QTest::newRow("wmf StretchDIB with a colour table of palette indexes")
        << wmfOverGrey([&](WmfBuilder& w) {
               w.record(0x00F7, {0x0300, 3},
                        paletteEntries({qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(0, 0, 255)}));
               w.record(0x0234, {2}); // SELECTPALETTE
               w.record(0x0F43, {0x0020, 0x00cc, 1, 1, 2, 0, 0, 8, 8, 0, 0},
                        bitmapHeader(2, 1, 1) + QByteArray::fromHex("01000200") + paletteBits);
           })
        << QList<Pixel>{{{0, 0}, qRgb(0, 0, 255)}, {{7, 7}, qRgb(200, 100, 50)}};
}

void TestMetafile::bitmapRecords() {
    QFETCH(QByteArray, picture);
    QFETCH(QList<Pixel>, pixels);
    const QImage image = renderBytes(picture);
    for (const Pixel& p : pixels)
        QVERIFY2(image.pixel(p.at) == p.color, qPrintable(QStringLiteral("%1,%2: %3 not %4")
                                                              .arg(p.at.x())
                                                              .arg(p.at.y())
                                                              .arg(image.pixel(p.at), 8, 16)
                                                              .arg(p.color, 8, 16)));
}

void TestMetafile::hostileBitmapRecords_data() {
    // The pictures of tests/data/hostile/ as HostileMetafiles makes them (with
    // QUILLO_WRITE_HOSTILE=folder they are written there), and as the folder keeps them.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kept");
    const QString writeTo = qEnvironmentVariable("QUILLO_WRITE_HOSTILE");
    for (const HostileMetafiles::Picture& picture : HostileMetafiles::all()) {
        if (!writeTo.isEmpty()) {
            QFile out(writeTo + u'/' + picture.name);
            if (!out.open(QIODevice::WriteOnly) || out.write(picture.bytes) != picture.bytes.size())
                qFatal("cannot write %s", qPrintable(out.fileName()));
        }
        QFile kept(QStringLiteral(QUILLO_HOSTILE_METAFILES "/") + picture.name);
        QTest::newRow(qPrintable(picture.name))
            << picture.bytes << (kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray());
    }
}

void TestMetafile::hostileBitmapRecords() {
    // Each claims billions of pixels in a few hundred bytes; each plays at its natural size, as
    // a thumbnail and as a small part of it enlarged 16 times, drawing only what shows.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kept);
    QVERIFY2(kept == bytes, "the folder's copy differs from what the builder makes");
    const MetafileDocument document(bytes);
    const QSize natural = document.naturalSize();
    QCOMPARE(render(document, natural).size(), natural);
    QCOMPARE(render(document, QSize(64, 64)).size(), QSize(64, 64));
    QImage part(32, 32, QImage::Format_RGB32);
    part.fill(Qt::white);
    QPainter painter(&part);
    painter.translate(-natural.width() * 8, -natural.height() * 8);
    document.play(painter, QRect(QPoint(0, 0), natural * 16));
    QVERIFY(painter.end());
}

void TestMetafile::rasterOperations_data() {
    // A one-pixel source stretched over a corner of grey, with a brush selected: every common
    // raster operation and the one the corpus adds (S ? P : D), against its Boolean formula.
    QTest::addColumn<quint32>("rop");
    QTest::addColumn<QRgb>("expected");
    const quint32 p = 0x55aacc, s = 0x0ff03c, d = 0x808080;
    const struct {
        const char* name;
        quint32 rop;
        quint32 result;
    } cases[] = {
        {"SRCCOPY", 0x00CC0020, s},
        {"SRCPAINT", 0x00EE0086, s | d},
        {"SRCAND", 0x008800C6, s & d},
        {"SRCINVERT", 0x00660046, s ^ d},
        {"SRCERASE", 0x00440328, s & ~d},
        {"NOTSRCCOPY", 0x00330008, ~s},
        {"NOTSRCERASE", 0x001100A6, ~(s | d)},
        {"MERGECOPY", 0x00C000CA, p & s},
        {"MERGEPAINT", 0x00BB0226, ~s | d},
        {"PATCOPY", 0x00F00021, p},
        {"PATPAINT", 0x00FB0A09, p | ~s | d},
        {"PATINVERT", 0x005A0049, p ^ d},
        {"DSTINVERT", 0x00550009, ~d},
        {"BLACKNESS", 0x00000042, 0},
        {"WHITENESS", 0x00FF0062, 0xffffff},
        {"DSPDxax", 0x00E20746, ((p ^ d) & s) ^ d},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << c.rop << QRgb(0xff000000u | (c.result & 0xffffff));
}

void TestMetafile::rasterOperations() {
    QFETCH(quint32, rop);
    QFETCH(QRgb, expected);
    // The brush is the COLORREF of 0x55aacc, the source pixel 0x0ff03c.
    const QByteArray picture = emfOverGrey(0xccaa55, [&](EmfBuilder& e) {
        emfBlit(e, 77, QRect(0, 0, 4, 4), rop, QPoint(0, 0), QSize(1, 1), bitmapHeader(1, 1, 24),
                bgrRows({{qRgb(0x0f, 0xf0, 0x3c)}}));
    });
    const QImage image = renderBytes(picture);
    QCOMPARE(image.pixel(0, 0), expected);
    QCOMPARE(image.pixel(3, 3), expected);
    QCOMPARE(image.pixel(4, 4), Grey);
}

void TestMetafile::animatedPalette_data() {
    // AnimatePalette changes only the selected palette's entries marked PC_RESERVED.
    QTest::addColumn<int>("flag");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("reserved entry changes") << 1 << qRgb(0, 255, 0);
    QTest::newRow("other entry stays") << 0 << qRgb(200, 100, 50);
}

void TestMetafile::animatedPalette() {
    QFETCH(int, flag);
    QFETCH(QRgb, expected);
    WmfBuilder w;
    w.record(0x020C, {8, 8});
    QByteArray entries = paletteEntries({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    entries[7] = char(flag);
    w.record(0x00F7, {0x0300, 2}, entries);                      // CREATEPALETTE into slot 0
    w.record(0x0234, {0});                                       // SELECTPALETTE
    w.record(0x0436, {1, 1}, paletteEntries({qRgb(0, 255, 0)})); // ANIMATEPALETTE entry 1
    w.record(0x02FA, {5, 0, 0, 0, 0});                           // PS_NULL pen
    w.record(0x012D, {1});
    w.record(0x02FC, {0, 1, 0x0100, 0}); // solid brush of palette index 1
    w.record(0x012D, {2});
    w.record(0x041B, {9, 9, 0, 0});
    const QImage image = renderBytes(w.build());
    QCOMPARE(image.pixel(0, 0), expected);
    QCOMPARE(image.pixel(7, 7), expected);
}

void TestMetafile::officeFacesHaveTheirMetrics_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("family");
    QTest::newRow("Calibri") << "Calibri" << 400 << false << "Carlito";
    QTest::newRow("Cambria bold italic") << "Cambria" << 700 << true << "Caladea";
    QTest::newRow("Arial") << "Arial" << 400 << false << "Liberation Sans";
    QTest::newRow("no face") << "" << 400 << false << "Liberation Sans";
    QTest::newRow("helvetica, any case") << "helvetica" << 700 << false << "Liberation Sans";
    QTest::newRow("Times New Roman italic")
        << "Times New Roman" << 400 << true << "Liberation Serif";
    QTest::newRow("Courier New bold") << "Courier New" << 700 << false << "Liberation Mono";
    QTest::newRow("Symbol") << "Symbol" << 400 << false << "OpenSymbol";
}

void TestMetafile::officeFacesHaveTheirMetrics() {
    QFETCH(QString, face);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(QString, family);
    GdiCanvas::Font record;
    record.face = face;
    record.weight = weight;
    record.italic = italic;
    const QFontInfo info(GdiCanvas::qtFont(record));
    QCOMPARE(info.family(), family);
    QCOMPARE(info.bold(), weight >= 700);
    if (family != u"OpenSymbol") // a face with only upright glyphs; slanted when drawn
        QCOMPARE(info.italic(), italic);
}

void TestMetafile::symbolTextKeepsItsStyle() {
    // Symbol text draws the glyphs of its letters, and slants and thickens as the record asks.
    auto draw = [](int weight, bool italic) {
        EmfBuilder emf;
        selectFont(emf, -28, 2, QStringLiteral("Symbol"), weight, italic);
        emf.record(18, {1});                                        // TRANSPARENT
        const QString text = QStringLiteral(u"\uf061\uf062\uf0a5"); // alpha, beta, infinity
        QByteArray chars(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        emf.record(84, {0, 0, 0, 0, 1, 0, 0, 4, 4, int(text.size()), 76, 0, 0, 0, 0, 0, 0}, chars);
        return renderBytes(emf.build(100, 40));
    };
    const QImage upright = draw(400, false);
    QVERIFY(upright != render(MetafileDocument(EmfBuilder().build(100, 40)), {100, 40}));
    QVERIFY(draw(400, true) != upright);
    QVERIFY(draw(700, false) != upright);
}

void TestMetafile::emfPlusOnlyPicture() {
    // A filled rectangle, and a path whose object arrives in two records, drawn through a world
    // transform; an EMF+ only file has no GDI records to fall back on.
    const QByteArray path = EmfPlusBuilder::words({0xDBC01002u, 4, 0}) +
                            EmfPlusBuilder::floats({0, 0, 5, 0, 5, 5, 0, 5}) +
                            QByteArray::fromHex("00010181");
    const QImage image = renderEmfPlus(40, 20, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::BrushObject, 0, EmfPlusBuilder::solidBrush(Red));
        plus.record(PlusFillRects, 0,
                    EmfPlusBuilder::words({0, 1}) + EmfPlusBuilder::floats({2, 2, 10, 10}));
        const quint16 pathObject = EmfPlusBuilder::PathObject << 8 | 1;
        plus.record(EmfPlusBuilder::Object, 0x8000 | pathObject,
                    EmfPlusBuilder::words({quint32(path.size())}) + path.left(20));
        plus.record(EmfPlusBuilder::Object, pathObject, path.mid(20));
        plus.record(PlusSetWorldTransform, 0, EmfPlusBuilder::floats({2, 0, 0, 2, 20, 4}));
        plus.record(PlusFillPath, ColorBrush | 1, EmfPlusBuilder::words({Blue}));
    });
    QCOMPARE(inkBox(image), QRect(2, 2, 28, 12));
    QCOMPARE(image.pixel(2, 2), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(11, 11), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(12, 12), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(20, 4), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(29, 13), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(19, 4), qRgb(255, 255, 255));
}

void TestMetafile::dualFiles_data() {
    QTest::addColumn<QByteArray>("extraRecord");
    QTest::addColumn<bool>("gdiFallbackShows");
    QTest::newRow("GDI+ stream drawn") << QByteArray() << false;
    // An object this player does not draw (an image of unknown kind): the GDI records draw the
    // picture instead.
    QTest::newRow("stream with an object not drawn here")
        << QByteArray::fromHex("0840010514000000080000000210c0db00000000") << true;
}

void TestMetafile::dualFiles() {
    QFETCH(QByteArray, extraRecord);
    QFETCH(bool, gdiFallbackShows);
    const auto greyBox = [](EmfBuilder& emf, int left) {
        emf.record(39, {1, 0, 0x808080, 0}); // CREATEBRUSHINDIRECT
        emf.record(37, {1});
        emf.record(37, {qint32(0x80000008)}); // NULL_PEN
        emf.record(43, {left, 0, left + 11, 11});
    };
    EmfBuilder emf;
    EmfPlusBuilder plus;
    plus.header(true);
    fillRect(plus, Green, QRectF(0, 0, 10, 10));
    plus.flushInto(emf);
    if (!extraRecord.isEmpty())
        emf.record(70, {qint32(4 + extraRecord.size()), 0x2B464D45}, extraRecord);
    greyBox(emf, 0); // the fallback of the green rectangle
    plus.record(EmfPlusBuilder::GetDC, 0);
    plus.flushInto(emf);
    greyBox(emf, 20); // drawn through a device context: GDI draws it in any case
    plus.record(EmfPlusBuilder::EndOfFile, 0);
    plus.flushInto(emf);
    const QImage image = renderBytes(emf.build(40, 20));
    QCOMPARE(image.pixel(5, 5), gdiFallbackShows ? qRgb(128, 128, 128) : qRgb(0, 255, 0));
    QCOMPARE(image.pixel(25, 5), qRgb(128, 128, 128));
}

void TestMetafile::emfPlusPointEncodings_data() {
    // The square (2, 2) .. (12, 12) as FillPolygon points in each encoding.
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<QByteArray>("points");
    QTest::newRow("floats") << quint16(0) << EmfPlusBuilder::floats({2, 2, 12, 2, 12, 12, 2, 12});
    QTest::newRow("16-bit integers")
        << quint16(0x4000) << QByteArray::fromHex("020002000c0002000c000c0002000c00");
    // Each point relative to the one before, in one byte or (high bit set) two.
    QTest::newRow("relative") << quint16(0x0800) << QByteArray::fromHex("800280020a00000a7600");
}

void TestMetafile::emfPlusPointEncodings() {
    QFETCH(quint16, flags);
    QFETCH(QByteArray, points);
    const QImage image = renderEmfPlus(20, 20, [&](EmfPlusBuilder& plus) {
        plus.record(PlusFillPolygon, ColorBrush | flags, EmfPlusBuilder::words({Blue, 4}) + points);
    });
    QCOMPARE(inkBox(image), QRect(2, 2, 10, 10));
    QCOMPARE(image.pixel(7, 7), qRgb(0, 0, 255));
}

void TestMetafile::emfPlusTransforms_data() {
    // Records before a 4 x 4 rectangle at the origin, and where it lands.
    QTest::addColumn<QList<std::tuple<quint16, quint16, QByteArray>>>("records");
    QTest::addColumn<QRect>("expected");
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    const auto f = [](std::initializer_list<float> v) { return EmfPlusBuilder::floats(v); };
    QTest::newRow("translate") << R{{PlusTranslateWorldTransform, 0, f({10, 5})}}
                               << QRect(10, 5, 4, 4);
    // New transforms apply first unless the record appends them.
    QTest::newRow("scale, then translate first")
        << R{{PlusScaleWorldTransform, 0, f({2, 2})}, {PlusTranslateWorldTransform, 0, f({5, 0})}}
        << QRect(10, 0, 8, 8);
    QTest::newRow("scale, then translate appended")
        << R{{PlusScaleWorldTransform, 0, f({2, 2})},
             {PlusTranslateWorldTransform, AppendTransform, f({5, 0})}}
        << QRect(5, 0, 8, 8);
    QTest::newRow("rotate a quarter turn, then translate appended")
        << R{{PlusRotateWorldTransform, 0, f({90})},
             {PlusTranslateWorldTransform, AppendTransform, f({20, 0})}}
        << QRect(16, 0, 4, 4);
    QTest::newRow("multiply") << R{{PlusMultiplyWorldTransform, 0, f({1, 0, 0, 3, 7, 2})}}
                              << QRect(7, 2, 4, 12);
    // A quarter inch at 96 dots per inch, the header's resolution.
    QTest::newRow("page in inches")
        << R{{PlusSetPageTransform, 4, f({0.0625f})}} << QRect(0, 0, 24, 24);
    QTest::newRow("restore undoes") << R{{PlusSave, 0, EmfPlusBuilder::words({7})},
                                         {PlusTranslateWorldTransform, 0, f({30, 0})},
                                         {PlusRestore, 0, EmfPlusBuilder::words({7})}}
                                    << QRect(0, 0, 4, 4);
    // Inside a container the world transform is relative to the container's.
    QTest::newRow("container") << R{{PlusTranslateWorldTransform, 0, f({10, 0})},
                                    {PlusBeginContainerNoParams, 0, EmfPlusBuilder::words({3})},
                                    {PlusSetWorldTransform, 0, f({1, 0, 0, 1, 5, 0})}}
                               << QRect(15, 0, 4, 4);
    QTest::newRow("container ended")
        << R{{PlusBeginContainerNoParams, 0, EmfPlusBuilder::words({3})},
             {PlusTranslateWorldTransform, 0, f({10, 0})},
             {PlusEndContainer, 0, EmfPlusBuilder::words({3})}}
        << QRect(0, 0, 4, 4);
    QTest::newRow("not finite: left out")
        << R{{PlusTranslateWorldTransform, 0, f({std::numeric_limits<float>::quiet_NaN(), 0})}}
        << QRect(0, 0, 4, 4);
}

void TestMetafile::emfPlusTransforms() {
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    QFETCH(R, records);
    QFETCH(QRect, expected);
    const QImage image = renderEmfPlus(40, 30, [&](EmfPlusBuilder& plus) {
        for (const auto& [type, flags, data] : records)
            plus.record(type, flags, data);
        fillRect(plus, Blue, QRectF(0, 0, 4, 4));
    });
    QCOMPARE(inkBox(image), expected);
}

void TestMetafile::emfPlusClipping() {
    // A clip rectangle, a path excluded from it, a reset: fills show only where the clip lets
    // them, and after the reset everywhere.
    const QByteArray square = EmfPlusBuilder::words({0xDBC01002u, 4, 0}) +
                              EmfPlusBuilder::floats({4, 4, 8, 4, 8, 8, 4, 8}) +
                              QByteArray::fromHex("00010181");
    const QImage image = renderEmfPlus(30, 12, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PathObject, 2, square);
        plus.record(PlusSetClipRect, 0, EmfPlusBuilder::floats({0, 0, 12, 12}));
        plus.record(PlusSetClipPath, 4 << 8 | 2); // exclude
        fillRect(plus, Red, QRectF(0, 0, 20, 12));
        plus.record(PlusResetClip, 0);
        fillRect(plus, Blue, QRectF(24, 0, 4, 4));
        // A clip moved by an offset.
        plus.record(PlusSetClipRect, 0, EmfPlusBuilder::floats({0, 0, 2, 2}));
        plus.record(0x4035, 0, EmfPlusBuilder::floats({20, 8}));
        fillRect(plus, Green, QRectF(0, 0, 30, 12));
    });
    QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(11, 11), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(12, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(5, 5), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(3, 5), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(25, 1), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(20, 8), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(21, 9), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(22, 8), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(20, 10), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusCurves() {
    // Cardinal splines through the corners of the square (10, 10) .. (30, 30): without tension
    // the square itself, with tension bulging beyond it; an open curve drawn from its second
    // point on leaves its first segment out.
    const auto curve = [](float tension, quint16 type) {
        return renderEmfPlus(40, 40, [&](EmfPlusBuilder& plus) {
            const QByteArray corners = EmfPlusBuilder::floats({10, 10, 30, 10, 30, 30, 10, 30});
            if (type == 0x4016) {
                plus.record(type, ColorBrush,
                            EmfPlusBuilder::words({Blue}) + EmfPlusBuilder::floats({tension}) +
                                EmfPlusBuilder::words({4}) + corners);
            } else {
                plus.object(EmfPlusBuilder::PenObject, 1, EmfPlusBuilder::pen(1, Blue));
                plus.record(type, 1,
                            EmfPlusBuilder::floats({tension}) + EmfPlusBuilder::words({1, 1, 3}) +
                                corners.left(24));
            }
        });
    };
    QCOMPARE(inkBox(curve(0, 0x4016)), QRect(10, 10, 20, 20));
    const QImage round = curve(1, 0x4016);
    QVERIFY(inkBox(round).contains(QRect(8, 8, 24, 24)));
    QVERIFY(QRect(0, 0, 40, 40).contains(inkBox(round)));
    QCOMPARE(round.pixel(20, 20), qRgb(0, 0, 255));
    // From (30, 10) to (30, 30) only.
    const QRect open = inkBox(curve(0, 0x4018));
    QVERIFY2(open.left() >= 29 && open.right() <= 31 && open.top() >= 9,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(open.x())
                            .arg(open.y())
                            .arg(open.width())
                            .arg(open.height())));
}

void TestMetafile::emfPlusRegions() {
    // A region of a rectangle less a smaller one, filled and then used as the clip; an infinite
    // region as the clip lets everything through again.
    const QByteArray frame = EmfPlusBuilder::words({0xDBC01002u, 3, 4, 0x10000000}) +
                             EmfPlusBuilder::floats({0, 0, 20, 20}) +
                             EmfPlusBuilder::words({0x10000000}) +
                             EmfPlusBuilder::floats({5, 5, 5, 5});
    const QByteArray infinite = EmfPlusBuilder::words({0xDBC01002u, 1, 0x10000003});
    const QImage image = renderEmfPlus(60, 20, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 4 << 8 | 1, frame);
        plus.record(EmfPlusBuilder::Object, 4 << 8 | 2, infinite);
        plus.record(0x4013, ColorBrush | 1, EmfPlusBuilder::words({Red})); // FillRegion
        plus.record(PlusTranslateWorldTransform, 0, EmfPlusBuilder::floats({20, 0}));
        plus.record(0x4034, 1); // SetClipRegion, replace
        fillRect(plus, Blue, QRectF(0, 0, 20, 20));
        plus.record(0x4034, 2); // the infinite region
        fillRect(plus, Green, QRectF(20, 0, 4, 4));
    });
    QCOMPARE(image.pixel(1, 1), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(7, 7), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(21, 1), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(27, 7), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(41, 1), qRgb(0, 255, 0));
}

void TestMetafile::emfPlusLinearGradient_data() {
    // A gradient over the rectangle 0 .. 100 across, and the red expected at three columns.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QByteArray>("blend");
    QTest::addColumn<QList<int>>("reds");
    QTest::newRow("two colours") << 0u << QByteArray() << QList<int>{1, 128, 254};
    // Preset colours: black, red in the middle, white.
    QTest::newRow("preset colours")
        << 0x04u
        << EmfPlusBuilder::words({3}) + EmfPlusBuilder::floats({0, 0.5f, 1}) +
               EmfPlusBuilder::words({0xFF000000, 0xFFFF0000, 0xFFFFFFFF})
        << QList<int>{3, 255, 255};
    // Blend factors: the end colour's share at each position.
    QTest::newRow("blend factors")
        << 0x08u << EmfPlusBuilder::words({3}) + EmfPlusBuilder::floats({0, 0.5f, 1, 0, 0, 1})
        << QList<int>{0, 3, 252};
}

void TestMetafile::emfPlusLinearGradient() {
    QFETCH(quint32, flags);
    QFETCH(QByteArray, blend);
    QFETCH(QList<int>, reds);
    const QByteArray brush = EmfPlusBuilder::words({0xDBC01002u, 4, flags, 4}) +
                             EmfPlusBuilder::floats({0, 0, 100, 10}) +
                             EmfPlusBuilder::words({0xFF000000, 0xFFFFFFFF, 0, 0}) + blend;
    const QImage image = renderEmfPlus(100, 10, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::BrushObject, 5, brush);
        plus.record(PlusFillRects, 0,
                    EmfPlusBuilder::words({5, 1}) + EmfPlusBuilder::floats({0, 0, 100, 10}));
    });
    const int columns[3] = {0, 50, 99};
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(qRed(image.pixel(columns[i], 5)) - reds[i]) <= 4,
                 qPrintable(QStringLiteral("column %1: red %2")
                                .arg(columns[i])
                                .arg(qRed(image.pixel(columns[i], 5)))));
}

void TestMetafile::emfPlusPens_data() {
    // A pen 4 units wide along y = 20 from x = 10 to 50; the columns on that row it inks.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QList<int>>("inked");
    QTest::addColumn<QList<int>>("blank");
    QTest::newRow("flat caps") << 0u << QByteArray() << QList<int>{10, 30, 49}
                               << QList<int>{8, 9, 50};
    QTest::newRow("square caps") << 0x06u << EmfPlusBuilder::words({1, 1}) << QList<int>{8, 30, 51}
                                 << QList<int>{7, 52};
    // Dashes three widths long, gaps one width.
    QTest::newRow("dashed") << 0x20u << EmfPlusBuilder::words({1}) << QList<int>{10, 21, 26}
                            << QList<int>{22, 25};
}

void TestMetafile::emfPlusPens() {
    QFETCH(quint32, flags);
    QFETCH(QByteArray, options);
    QFETCH(QList<int>, inked);
    QFETCH(QList<int>, blank);
    const QImage image = renderEmfPlus(60, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 3, EmfPlusBuilder::pen(4, Blue, flags, options));
        plus.record(PlusDrawLines, 3,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({10, 20, 50, 20}));
    });
    for (int x : inked)
        QVERIFY2(image.pixel(x, 20) == qRgb(0, 0, 255), qPrintable(QString::number(x)));
    for (int x : blank)
        QVERIFY2(image.pixel(x, 20) == qRgb(255, 255, 255), qPrintable(QString::number(x)));
    // The pen is four pixels wide: rows 18 .. 21.
    QCOMPARE(image.pixel(30, 17), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(30, 18), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(30, 21), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(30, 22), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusDashCaps_data() {
    // A pen 8 units wide along y = 20 from x = 10 to 90 in dashes and gaps of three widths:
    // dashes 10 .. 34 and 58 .. 82. Its own caps are flat; the dash cap is put on each dash's
    // ends inside the line, four pixels out (and (33, 20), under a round cap's disc, is no
    // darker than the rest).
    QTest::addColumn<quint32>("dashCap");
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("blank");
    const QList<QPoint> always{{20, 20}, {60, 17}, {81, 23}}, never{{45, 20}, {9, 20}, {91, 20}};
    QTest::newRow("flat") << 0u << always << never + QList<QPoint>{{34, 20}, {57, 20}};
    QTest::newRow("round") << 2u << always + QList<QPoint>{{33, 20}, {35, 20}, {36, 17}, {56, 22}}
                           << never + QList<QPoint>{{38, 20}, {37, 17}};
    QTest::newRow("triangle") << 3u << always + QList<QPoint>{{35, 20}, {56, 20}}
                              << never + QList<QPoint>{{36, 17}, {55, 22}, {38, 20}};
}

void TestMetafile::emfPlusDashCaps() {
    QFETCH(quint32, dashCap);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, blank);
    // Line style custom, the dash cap, then the dashes.
    const QByteArray options =
        EmfPlusBuilder::words({5, dashCap, 2}) + EmfPlusBuilder::floats({3, 3});
    const QImage image = renderEmfPlus(100, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 3,
                    EmfPlusBuilder::pen(8, 0x800000FF, 0x20 | 0x40 | 0x100, options));
        plus.record(PlusDrawLines, 3,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({10, 20, 90, 20}));
    });
    // The pen is half transparent: a dash and its caps cover each pixel once, in one colour.
    const QRgb ink = image.pixel(20, 20);
    QVERIFY(ink != qRgb(255, 255, 255) && ink != qRgb(0, 0, 255));
    for (QPoint p : inked)
        QVERIFY2(
            image.pixel(p) == ink,
            qPrintable(QStringLiteral("%1, %2 not in the pen's colour").arg(p.x()).arg(p.y())));
    for (QPoint p : blank)
        QVERIFY2(image.pixel(p) == qRgb(255, 255, 255),
                 qPrintable(QStringLiteral("%1, %2 inked").arg(p.x()).arg(p.y())));
}

void TestMetafile::emfPlusInsetPens_data() {
    // A pen 6 units wide around the rectangle (10, 10) .. (50, 40) or the circle of radius 20
    // about (30, 30): centred on the outline, or (inset) all inside it.
    QTest::addColumn<quint16>("recordType");
    QTest::addColumn<QByteArray>("shape");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("blank");
    const QByteArray rect = EmfPlusBuilder::words({1}) + EmfPlusBuilder::floats({10, 10, 40, 30});
    const QByteArray circle = EmfPlusBuilder::floats({10, 10, 40, 40});
    QTest::newRow("rectangle, centred")
        << quint16(PlusDrawRects) << rect << 0 << QList<QPoint>{{7, 20}, {12, 20}, {30, 42}}
        << QList<QPoint>{{6, 20}, {13, 20}, {30, 43}, {30, 36}};
    QTest::newRow("rectangle, inset")
        << quint16(PlusDrawRects) << rect << 1
        << QList<QPoint>{{10, 20}, {15, 20}, {30, 34}, {49, 39}, {10, 10}}
        << QList<QPoint>{{9, 20}, {16, 20}, {30, 40}, {50, 20}, {30, 33}};
    QTest::newRow("circle, centred")
        << quint16(PlusDrawEllipse) << circle << 0 << QList<QPoint>{{8, 30}, {11, 30}, {30, 51}}
        << QList<QPoint>{{6, 30}, {14, 30}, {30, 54}};
    QTest::newRow("circle, inset")
        << quint16(PlusDrawEllipse) << circle << 1 << QList<QPoint>{{11, 30}, {14, 30}, {30, 48}}
        << QList<QPoint>{{8, 30}, {17, 30}, {30, 51}};
}

void TestMetafile::emfPlusInsetPens() {
    QFETCH(quint16, recordType);
    QFETCH(QByteArray, shape);
    QFETCH(int, alignment);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, blank);
    const QImage image = renderEmfPlus(60, 60, [&](EmfPlusBuilder& plus) {
        plus.object(
            EmfPlusBuilder::PenObject, 3,
            EmfPlusBuilder::pen(6, Blue, 0x200, EmfPlusBuilder::words({quint32(alignment)})));
        plus.record(recordType, 3, shape);
    });
    for (QPoint p : inked)
        QVERIFY2(image.pixel(p) == qRgb(0, 0, 255),
                 qPrintable(QStringLiteral("%1, %2 blank").arg(p.x()).arg(p.y())));
    for (QPoint p : blank)
        QVERIFY2(image.pixel(p) == qRgb(255, 255, 255),
                 qPrintable(QStringLiteral("%1, %2 inked").arg(p.x()).arg(p.y())));
}

void TestMetafile::emfPlusCompoundPens_data() {
    // A pen 10 units wide along y = 20 (rows 15 .. 24) split in stripes; lists that do not
    // hold together draw it whole.
    QTest::addColumn<QByteArray>("positions");
    QTest::addColumn<QList<int>>("inkedRows");
    QTest::addColumn<QList<int>>("blankRows");
    const auto positions = [](std::initializer_list<float> values) {
        return EmfPlusBuilder::words({quint32(values.size())}) + EmfPlusBuilder::floats(values);
    };
    QTest::newRow("two stripes") << positions({0, 0.3f, 0.7f, 1}) << QList<int>{15, 17, 22, 24}
                                 << QList<int>{14, 18, 21, 25};
    QTest::newRow("three stripes")
        << positions({0, 0.2f, 0.4f, 0.6f, 0.8f, 1}) << QList<int>{15, 16, 19, 20, 23, 24}
        << QList<int>{14, 17, 18, 21, 22, 25};
    QTest::newRow("whole") << positions({0, 1}) << QList<int>{15, 20, 24} << QList<int>{14, 25};
    QTest::newRow("falling: whole")
        << positions({0, 0.7f, 0.3f, 1}) << QList<int>{15, 20, 24} << QList<int>{14, 25};
    QTest::newRow("odd count: whole")
        << positions({0, 0.3f, 0.7f}) << QList<int>{15, 20, 24} << QList<int>{14, 25};
    QTest::newRow("beyond 1: whole")
        << positions({0, 0.3f, 0.7f, 1.5f}) << QList<int>{15, 20, 24} << QList<int>{14, 25};
}

void TestMetafile::emfPlusCompoundPens() {
    QFETCH(QByteArray, positions);
    QFETCH(QList<int>, inkedRows);
    QFETCH(QList<int>, blankRows);
    const QImage image = renderEmfPlus(100, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 3, EmfPlusBuilder::pen(10, Blue, 0x400, positions));
        plus.record(PlusDrawLines, 3,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({10, 20, 90, 20}));
    });
    for (int column : {11, 50, 89}) {
        for (int row : inkedRows)
            QVERIFY2(image.pixel(column, row) == qRgb(0, 0, 255),
                     qPrintable(QStringLiteral("%1, %2 blank").arg(column).arg(row)));
        for (int row : blankRows)
            QVERIFY2(image.pixel(column, row) == qRgb(255, 255, 255),
                     qPrintable(QStringLiteral("%1, %2 inked").arg(column).arg(row)));
    }
    QCOMPARE(image.pixel(9, 20), qRgb(255, 255, 255)); // the caps stay flat
    QCOMPARE(image.pixel(90, 20), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusImages_data() {
    // A 2 x 2 bitmap (red, green / blue, grey) as pixels or as a PNG file, drawn into the
    // rectangle (10, 10) .. (30, 30) or the parallelogram of the same corners.
    QTest::addColumn<QByteArray>("bitmap");
    QTest::addColumn<quint16>("recordType");
    QTest::addColumn<QRgb>("bottomRight");
    QImage source(2, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 255, 0));
    source.setPixel(0, 1, qRgb(0, 0, 255));
    source.setPixel(1, 1, qRgb(128, 128, 128));
    const QByteArray pixels =
        EmfPlusBuilder::words({2, 2, 8, 0x0026200A, 0}) +
        EmfPlusBuilder::words({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080});
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    const QByteArray compressed = EmfPlusBuilder::words({0, 0, 0, 0, 1}) + png;
    const QRgb grey = qRgb(128, 128, 128);
    QTest::newRow("pixels, rectangle") << pixels << quint16(0x401A) << grey;
    QTest::newRow("pixels, parallelogram") << pixels << quint16(0x401B) << grey;
    QTest::newRow("PNG, rectangle") << compressed << quint16(0x401A) << grey;
    // A BMP file, its rows stored bottom-up and padded to four bytes.
    BmpBuilder bmp;
    bmp.width = bmp.height = 2;
    bmp.pixels = BmpBuilder::bytes({255, 0, 0, 128, 128, 128, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
    QTest::newRow("BMP, rectangle")
        << EmfPlusBuilder::words({0, 0, 0, 0, 1}) + bmp.file() << quint16(0x401A) << grey;
    // 16-bit pixels: five bits a channel (six for green in 565) widened by repeating their
    // high bits, so the grey 10000 becomes 132 (and 100000 130).
    QTest::newRow("16-bit 565") << EmfPlusBuilder::words(
                                       {2, 2, 4, 0x00021006, 0, 0x07E0F800, 0x8410001F})
                                << quint16(0x401A) << qRgb(132, 130, 132);
    QTest::newRow("16-bit 555") << EmfPlusBuilder::words(
                                       {2, 2, 4, 0x00021005, 0, 0x03E07C00, 0x4210001F})
                                << quint16(0x401A) << qRgb(132, 132, 132);
    // Indexed pixels: the palette (flags, count, entries) and then the indexes, high bits
    // first in each byte.
    const QByteArray palette =
        EmfPlusBuilder::words({0, 4, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080});
    QTest::newRow("8-bit indexed") << EmfPlusBuilder::words({2, 2, 4, 0x00030803, 0}) + palette +
                                          EmfPlusBuilder::words({0x0100, 0x0302})
                                   << quint16(0x401A) << grey;
    QTest::newRow("4-bit indexed") << EmfPlusBuilder::words({2, 2, 4, 0x00030402, 0}) + palette +
                                          EmfPlusBuilder::words({0x01, 0x23})
                                   << quint16(0x401A) << grey;
}

void TestMetafile::emfPlusImages() {
    QFETCH(QByteArray, bitmap);
    QFETCH(quint16, recordType);
    QFETCH(QRgb, bottomRight);
    // Compressed images are read through Qt's readers, whose allocation limit is the host
    // program's own: playing leaves it as the program set it.
    const int hostLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(77);
    const QImage image = renderEmfPlus(40, 40, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 5 << 8 | 4,
                    EmfPlusBuilder::words({0xDBC01002u, 1}) + bitmap);
        const QByteArray place =
            recordType == 0x401A
                ? EmfPlusBuilder::floats({10, 10, 20, 20})
                : EmfPlusBuilder::words({3}) + EmfPlusBuilder::floats({10, 10, 30, 10, 10, 30});
        plus.record(recordType, 4,
                    EmfPlusBuilder::words({0xff, 2}) + EmfPlusBuilder::floats({0, 0, 2, 2}) +
                        place);
    });
    const int limitAfter = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(hostLimit);
    QCOMPARE(limitAfter, 77);
    QCOMPARE(inkBox(image), QRect(10, 10, 20, 20));
    QCOMPARE(image.pixel(12, 12), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(27, 12), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(12, 27), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(27, 27), bottomRight);
}

void TestMetafile::emfPlusText_data() {
    // "HIH" in a 20-pixel Arial in the box (10, 5) .. (190, 35), aligned by a string format
    // (near or centre across, near down), or without one.
    QTest::addColumn<int>("alignment"); // -1: no string format
    QTest::addColumn<int>("expectedCentre");
    QTest::newRow("no format: near") << -1 << -1;
    QTest::newRow("centred") << 1 << 100;
}

void TestMetafile::emfPlusText() {
    QFETCH(int, alignment);
    QFETCH(int, expectedCentre);
    const QString face = QStringLiteral("Arial"), text = QStringLiteral("HIH");
    const auto utf16 = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const QImage image = renderEmfPlus(200, 40, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 6 << 8 | 1,
                    EmfPlusBuilder::words({0xDBC01002u}) + EmfPlusBuilder::floats({20}) +
                        EmfPlusBuilder::words({2, 0, 0, quint32(face.size())}) + utf16(face));
        if (alignment >= 0)
            plus.record(EmfPlusBuilder::Object, 7 << 8 | 2,
                        EmfPlusBuilder::words({0xDBC01002u, 0, 0, quint32(alignment), 0, 0, 0}) +
                            QByteArray(40, '\0'));
        plus.record(
            0x401C, ColorBrush | 1,
            EmfPlusBuilder::words({0xFF000000, alignment >= 0 ? 2u : 0xffu, quint32(text.size())}) +
                EmfPlusBuilder::floats({10, 5, 180, 30}) + utf16(text));
    });
    const QRect ink = inkBox(image);
    QVERIFY2(QRect(10, 5, 180, 30).contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4")
                                                                 .arg(ink.x())
                                                                 .arg(ink.y())
                                                                 .arg(ink.width())
                                                                 .arg(ink.height())));
    // Capitals 20 pixels to the em stand about 14 pixels high.
    QVERIFY2(ink.height() >= 12 && ink.height() <= 16, qPrintable(QString::number(ink.height())));
    if (expectedCentre < 0)
        QVERIFY2(ink.left() <= 14, qPrintable(QString::number(ink.left())));
    else
        QVERIFY2(std::abs(ink.center().x() - expectedCentre) <= 2,
                 qPrintable(QString::number(ink.center().x())));
}

void TestMetafile::emfPlusPathGradient_data() {
    // A path gradient over the square (0, 0) .. (40, 40), red at its centre (20, 20) and blue on
    // its boundary, filling the rectangle (0, 0) .. (50, 50); the colour half way out. Points are
    // in brush space: the brush transform maps them to world space, the world transform on.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QByteArray>("boundary");
    QTest::addColumn<QByteArray>("blend");
    QTest::addColumn<QRgb>("halfWay");
    QTest::addColumn<QTransform>("brushTransform");
    QTest::addColumn<QTransform>("world");
    const QByteArray points =
        EmfPlusBuilder::words({4}) + EmfPlusBuilder::floats({0, 0, 40, 0, 40, 40, 0, 40});
    const QByteArray path = EmfPlusBuilder::words({0xDBC01002u, 4, 0}) +
                            EmfPlusBuilder::floats({0, 0, 40, 0, 40, 40, 0, 40}) +
                            QByteArray::fromHex("00010181");
    const QTransform none;
    QTest::newRow("boundary points")
        << 0u << points << QByteArray() << qRgb(128, 0, 128) << none << none;
    QTest::newRow("boundary path") << 1u << EmfPlusBuilder::words({quint32(path.size())}) + path
                                   << QByteArray() << qRgb(128, 0, 128) << none << none;
    // The centre colour's share from the boundary (0) to the centre (1): all of it from 0.4 in.
    QTest::newRow("blend factors")
        << 8u << points
        << EmfPlusBuilder::words({3}) + EmfPlusBuilder::floats({0, 0.4f, 1, 0, 1, 1})
        << qRgb(255, 0, 0) << none << none;
    // Preset colours from the boundary in: green, blue half way, red.
    QTest::newRow("preset colours")
        << 4u << points
        << EmfPlusBuilder::words({3}) + EmfPlusBuilder::floats({0, 0.5f, 1}) +
               EmfPlusBuilder::words({Green, Blue, Red})
        << qRgb(13, 0, 242) << none << none;
    // Moved by (4, 4), then turned half round the picture's centre: the centre lands on (26, 26);
    // in the other order on (34, 34).
    QTest::newRow("brush transform under a world transform")
        << 0u << points << QByteArray() << qRgb(128, 0, 128) << QTransform::fromTranslate(4, 4)
        << QTransform(-1, 0, 0, -1, 50, 50);
}

void TestMetafile::emfPlusPathGradient() {
    QFETCH(quint32, flags);
    QFETCH(QByteArray, boundary);
    QFETCH(QByteArray, blend);
    QFETCH(QRgb, halfWay);
    QFETCH(QTransform, brushTransform);
    QFETCH(QTransform, world);
    const auto matrix = [](const QTransform& t) {
        return EmfPlusBuilder::floats({float(t.m11()), float(t.m12()), float(t.m21()),
                                       float(t.m22()), float(t.dx()), float(t.dy())});
    };
    const bool transformed = !brushTransform.isIdentity();
    const QByteArray brush =
        EmfPlusBuilder::words({0xDBC01002u, 3, flags | (transformed ? 2u : 0u), 0, Red}) +
        EmfPlusBuilder::floats({20, 20}) + EmfPlusBuilder::words({1, Blue}) + boundary +
        (transformed ? matrix(brushTransform) : QByteArray()) + blend;
    const QImage image = renderEmfPlus(50, 50, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::BrushObject, 2, brush);
        if (!world.isIdentity())
            plus.record(PlusSetWorldTransform, 0, matrix(world));
        plus.record(PlusFillRects, 0,
                    EmfPlusBuilder::words({2, 1}) + EmfPlusBuilder::floats({0, 0, 50, 50}));
    });
    // The output pixel that shows a pixel of brush space (its centre), and colours within 16 of
    // each channel's expected value there.
    const QTransform toOutput = brushTransform * world;
    const auto shown = [&](QPoint brushPixel) {
        const QPointF centre = toOutput.map(QPointF(brushPixel) + QPointF(0.5, 0.5));
        return QPoint(int(std::floor(centre.x())), int(std::floor(centre.y())));
    };
    const auto near = [&](QPoint brushPixel, QRgb expected) {
        const QPoint at = shown(brushPixel);
        const QRgb c = image.pixel(at);
        const bool close = std::abs(qRed(c) - qRed(expected)) <= 16 &&
                           std::abs(qGreen(c) - qGreen(expected)) <= 16 &&
                           std::abs(qBlue(c) - qBlue(expected)) <= 16;
        if (!close)
            qWarning("at %d,%d: %08x, expected %08x", at.x(), at.y(), c, expected);
        return close;
    };
    QVERIFY(near({20, 20}, qRgb(255, 0, 0)));
    QVERIFY(near({10, 20}, halfWay));
    QVERIFY(near({20, 30}, halfWay));
    if (blend.isEmpty())
        QVERIFY(near({0, 20}, qRgb(0, 0, 255)));
    // Outside the boundary the brush paints nothing.
    QCOMPARE(image.pixel(shown({45, 45})), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(shown({20, 44})), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusTextureBrush_data() {
    // The 2 x 2 bitmap red, green / blue, grey as a texture filling (0, 0) .. (8, 8) by each
    // wrap mode, under its brush transform and the world transform, and the colours it gives at
    // some pixels.
    QTest::addColumn<quint32>("wrap");
    QTest::addColumn<QByteArray>("transform");
    QTest::addColumn<QByteArray>("world");
    QTest::addColumn<QList<QPair<QPoint, QRgb>>>("expected");
    using E = QList<QPair<QPoint, QRgb>>;
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               grey = qRgb(128, 128, 128), white = qRgb(255, 255, 255);
    const QByteArray none;
    QTest::newRow("tiled")
        << 0u << none << none
        << E{{{0, 0}, red}, {{1, 0}, green}, {{2, 0}, red}, {{3, 3}, grey}, {{6, 7}, blue}};
    QTest::newRow("flipped across")
        << 1u << none << none << E{{{2, 0}, green}, {{3, 0}, red}, {{2, 1}, grey}, {{0, 3}, blue}};
    QTest::newRow("flipped both ways")
        << 3u << none << none << E{{{2, 2}, grey}, {{3, 3}, red}, {{0, 2}, blue}};
    QTest::newRow("clamped") << 4u << none << none
                             << E{{{0, 0}, red}, {{1, 1}, grey}, {{2, 0}, white}, {{5, 5}, white}};
    QTest::newRow("scaled by its transform")
        << 0u << EmfPlusBuilder::floats({2, 0, 0, 2, 0, 0}) << none
        << E{{{1, 1}, red}, {{2, 0}, green}, {{3, 3}, grey}, {{4, 0}, red}};
    // Scaled by 2 in brush space, then moved by (2, 2) by the world: the texture covers
    // (2, 2) .. (6, 6) and is clear around it (the other order would put it at (4, 4) .. (8, 8)).
    QTest::newRow("clamped, scaled by its transform, moved by the world")
        << 4u << EmfPlusBuilder::floats({2, 0, 0, 2, 0, 0})
        << EmfPlusBuilder::floats({1, 0, 0, 1, 2, 2})
        << E{{{2, 2}, red},  {{5, 2}, green}, {{2, 5}, blue},
             {{5, 5}, grey}, {{6, 3}, white}, {{3, 6}, white}};
}

void TestMetafile::emfPlusTextureBrush() {
    using E = QList<QPair<QPoint, QRgb>>;
    QFETCH(quint32, wrap);
    QFETCH(QByteArray, transform);
    QFETCH(QByteArray, world);
    QFETCH(E, expected);
    const QByteArray bitmap =
        EmfPlusBuilder::words({0xDBC01002u, 1, 2, 2, 8, 0x0026200A, 0}) +
        EmfPlusBuilder::words({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080});
    const QByteArray brush =
        EmfPlusBuilder::words({0xDBC01002u, 2, transform.isEmpty() ? 0u : 2u, wrap}) + transform +
        bitmap;
    const QImage image = renderEmfPlus(10, 10, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::BrushObject, 1, brush);
        if (!world.isEmpty())
            plus.record(PlusSetWorldTransform, 0, world);
        plus.record(PlusFillRects, 0,
                    EmfPlusBuilder::words({1, 1}) + EmfPlusBuilder::floats({0, 0, 8, 8}));
    });
    for (const auto& [at, colour] : expected)
        QVERIFY2(
            image.pixel(at) == colour,
            qPrintable(
                QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(image.pixel(at), 8, 16)));
    if (world.isEmpty())
        QCOMPARE(image.pixel(8, 8), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusEmbeddedMetafiles_data() {
    // An embedded picture of 20 x 10 whose left half is inked, drawn from its bounds onto
    // (10, 10) .. (50, 30) of a 60 x 40 picture: inked at (15, 15) .. (29, 29) only.
    QTest::addColumn<QByteArray>("metafile");
    QTest::addColumn<quint32>("kind");
    QTest::addColumn<QRectF>("source");
    QTest::addColumn<QRgb>("ink"); // white: nothing drawn
    EmfBuilder emf;
    greyRectangle(emf, 10, 10);
    const QByteArray inner = emf.build(20, 10);
    const QRgb grey = qRgb(128, 128, 128);
    QTest::newRow("EMF") << inner << 3u << QRectF(0, 0, 20, 10) << grey;
    // A WMF without placeable header counts in its window: (100, 100), 20 x 10.
    WmfBuilder wmf;
    wmf.record(0x02FC, {0, 0, 0, 0}); // CREATEBRUSHINDIRECT solid black
    wmf.record(0x020B, {100, 100});
    wmf.record(0x020C, {10, 20});
    wmf.record(0x012D, {0});
    wmf.record(0x041B, {110, 110, 100, 100});
    QTest::newRow("WMF") << wmf.build() << 1u << QRectF(100, 100, 20, 10) << qRgb(0, 0, 0);
    // Pictures inside pictures are played two deep, no deeper.
    const QRectF all(0, 0, 20, 10);
    const QByteArray once = pictureOfMetafile(inner, 3, all, all);
    QTest::newRow("two deep") << once << 5u << all << grey;
    QTest::newRow("three deep: not drawn")
        << pictureOfMetafile(once, 4, all, all) << 4u << all << qRgb(255, 255, 255);
}

void TestMetafile::emfPlusEmbeddedMetafiles() {
    QFETCH(QByteArray, metafile);
    QFETCH(quint32, kind);
    QFETCH(QRectF, source);
    QFETCH(QRgb, ink);
    const QImage image =
        renderBytes(pictureOfMetafile(metafile, kind, source, QRectF(10, 10, 40, 20), {60, 40}));
    QCOMPARE(image.pixel(11, 11), ink);
    QCOMPARE(image.pixel(28, 28), ink);
    QCOMPARE(image.pixel(9, 15), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(31, 15), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(20, 31), qRgb(255, 255, 255));
}

void TestMetafile::emfPlusDriverString_data() {
    // "II" in a 20-pixel Arial on the base line y = 30, at x = 10 and x = 60 or (realized
    // advances) the second where the first one's advance ends; the columns inked.
    QTest::addColumn<quint32>("options");
    QTest::addColumn<quint32>("glyphs"); // two 16-bit values
    QTest::addColumn<int>("inkLeft");
    QTest::addColumn<int>("inkRight");
    QTest::addColumn<bool>("gap"); // nothing between the two
    QTest::newRow("characters at their positions") << 1u << 0x00490049u << 10 << 66 << true;
    QTest::newRow("realized advances") << 5u << 0x00490049u << 10 << 25 << false;
    // Without the character flag the values are glyph indices of the face drawn.
    GdiCanvas::Font face;
    face.face = QStringLiteral("Arial");
    QFont font = GdiCanvas::qtFont(face);
    font.setPixelSize(20);
    const quint32 glyph =
        QRawFont::fromFont(font).glyphIndexesForString(QStringLiteral("I")).value(0);
    QTest::newRow("glyph indices") << 0u << (glyph | glyph << 16) << 10 << 66 << true;
}

void TestMetafile::emfPlusDriverString() {
    QFETCH(quint32, options);
    QFETCH(quint32, glyphs);
    QFETCH(int, inkLeft);
    QFETCH(int, inkRight);
    QFETCH(bool, gap);
    const QImage image = renderEmfPlus(80, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::ObjectKind(6), 1, fontObject(QStringLiteral("Arial"), 20));
        plus.record(0x4036, ColorBrush | 1,
                    EmfPlusBuilder::words({0xFF000000, options, 0, 2, glyphs}) +
                        EmfPlusBuilder::floats({10, 30, 60, 30}));
    });
    const QRect ink = inkBox(image);
    const QString box = QStringLiteral("ink %1,%2 %3x%4")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height());
    QVERIFY2(ink.left() >= inkLeft && ink.left() <= inkLeft + 4, qPrintable(box));
    QVERIFY2(ink.right() <= inkRight && ink.right() >= inkRight - 12, qPrintable(box));
    // Capitals stand on the base line.
    QVERIFY2(ink.bottom() >= 28 && ink.bottom() <= 30 && ink.top() >= 14, qPrintable(box));
    if (gap)
        QCOMPARE(inkBox(image.copy(20, 0, 38, 40)), QRect());
}

void TestMetafile::emfPlusCompositingMode_data() {
    // Half-transparent blue over opaque red: blended, or (source copy) replacing it, alpha and
    // all.
    QTest::addColumn<quint16>("mode");
    QTest::addColumn<int>("alpha");
    QTest::newRow("source over") << quint16(0) << 255;
    QTest::newRow("source copy") << quint16(1) << 128;
}

void TestMetafile::emfPlusCompositingMode() {
    QFETCH(quint16, mode);
    QFETCH(int, alpha);
    const MetafileDocument document(emfPlusFile(10, 10, [&](EmfPlusBuilder& plus) {
        fillRect(plus, Red, QRectF(0, 0, 10, 10));
        plus.record(0x4023, mode);
        fillRect(plus, 0x800000FF, QRectF(0, 0, 10, 10));
    }));
    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    document.play(painter, image.rect());
    painter.end();
    const QRgb p = image.pixel(5, 5);
    QVERIFY2(std::abs(qAlpha(p) - alpha) <= 1, qPrintable(QString::number(p, 16)));
    QCOMPARE(qRed(p) == 0, mode == 1);
}

void TestMetafile::emfPlusArrowCaps_data() {
    // A pen 4 wide from (10, 20) to (50, 20) with an arrow at its end: the anchor arrow (two
    // pen widths long and wide), an adjustable arrow 3 widths wide and 2 long, or a path.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QByteArray>("options");
    QTest::newRow("anchor arrow") << 0x04u << EmfPlusBuilder::words({0x14});
    const QByteArray cap = EmfPlusBuilder::words({0xDBC01002u, 1}) +
                           EmfPlusBuilder::floats({3, 2, 0}) + EmfPlusBuilder::words({1, 0, 0, 0}) +
                           EmfPlusBuilder::floats({10, 1, 0, 0, 0, 0});
    QTest::newRow("adjustable arrow")
        << 0x1000u << EmfPlusBuilder::words({quint32(cap.size())}) + cap;
    // A cap of a filled path, its y axis along the line: the triangle (1, -2), (0, 0), (-1, -2)
    // in 16-bit points.
    const QByteArray triangle = EmfPlusBuilder::words({0xDBC01002u, 3, 0x4000}) +
                                QByteArray::fromHex("0100feff00000000fffffeff00018100");
    const QByteArray pathCap = EmfPlusBuilder::words({0xDBC01002u, 0, 1, 0}) +
                               EmfPlusBuilder::floats({0}) + EmfPlusBuilder::words({0, 0, 0}) +
                               EmfPlusBuilder::floats({10, 1, 0, 0, 0, 0}) +
                               EmfPlusBuilder::words({quint32(triangle.size())}) + triangle;
    QTest::newRow("path cap") << 0x1000u
                              << EmfPlusBuilder::words({quint32(pathCap.size())}) + pathCap;
}

void TestMetafile::emfPlusArrowCaps() {
    QFETCH(quint32, flags);
    QFETCH(QByteArray, options);
    const QImage image = renderEmfPlus(60, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 3, EmfPlusBuilder::pen(4, Blue, flags, options));
        plus.record(PlusDrawLines, 3,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({10, 20, 50, 20}));
    });
    // The line covers rows 18 .. 21; only the arrow reaches row 17, and only near the end.
    QCOMPARE(image.pixel(30, 19), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(44, 17), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(44, 22), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(30, 17), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(12, 17), qRgb(255, 255, 255));
    QVERIFY(inkBox(image).right() <= 50);
}

void TestMetafile::emfPlusCapBaseInset_data() {
    // A pen 4 wide from (10, 20) to (50, 20) with a triangle cap two widths long at its start
    // or end; a base inset of three widths stops the line 12 pixels short of that end, the
    // cap staying where it was.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<float>("baseInset");
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("blank");
    QTest::newRow("end, no inset") << 0x1000u << 0.0f << QList<QPoint>{{37, 19}, {40, 19}, {44, 19}}
                                   << QList<QPoint>{{51, 19}};
    QTest::newRow("end, inset") << 0x1000u << 3.0f << QList<QPoint>{{37, 19}, {44, 19}, {12, 19}}
                                << QList<QPoint>{{39, 19}, {40, 20}, {51, 19}};
    QTest::newRow("start, inset") << 0x0800u << 3.0f << QList<QPoint>{{16, 19}, {23, 19}, {49, 19}}
                                  << QList<QPoint>{{19, 19}, {21, 20}, {9, 19}};
    // An inset that is not a number is none.
    QTest::newRow("end, inset not a number")
        << 0x1000u << std::numeric_limits<float>::quiet_NaN()
        << QList<QPoint>{{37, 19}, {40, 19}, {44, 19}} << QList<QPoint>{{51, 19}};
}

void TestMetafile::emfPlusCapBaseInset() {
    QFETCH(quint32, flags);
    QFETCH(float, baseInset);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, blank);
    // The filled path (1, -2), (0, 0), (-1, -2) in 16-bit points, its y axis out of the end.
    const QByteArray triangle = EmfPlusBuilder::words({0xDBC01002u, 3, 0x4000}) +
                                QByteArray::fromHex("0100feff00000000fffffeff00018100");
    const QByteArray cap = EmfPlusBuilder::words({0xDBC01002u, 0, 1, 0}) +
                           EmfPlusBuilder::floats({baseInset}) + EmfPlusBuilder::words({0, 0, 0}) +
                           EmfPlusBuilder::floats({10, 1, 0, 0, 0, 0}) +
                           EmfPlusBuilder::words({quint32(triangle.size())}) + triangle;
    const QImage image = renderEmfPlus(60, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 3,
                    EmfPlusBuilder::pen(4, Blue, flags,
                                        EmfPlusBuilder::words({quint32(cap.size())}) + cap));
        plus.record(PlusDrawLines, 3,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({10, 20, 50, 20}));
    });
    for (QPoint p : inked)
        QVERIFY2(image.pixel(p) == qRgb(0, 0, 255),
                 qPrintable(QStringLiteral("%1, %2 blank").arg(p.x()).arg(p.y())));
    for (QPoint p : blank)
        QVERIFY2(image.pixel(p) == qRgb(255, 255, 255),
                 qPrintable(QStringLiteral("%1, %2 inked").arg(p.x()).arg(p.y())));
}

void TestMetafile::emfPlusImageSampling_data() {
    // The 2 x 1 bitmap red, blue drawn from a source rectangle onto (0, 0) .. (20, 10) after
    // the records given (an interpolation mode, image attributes with a wrap mode and clamp
    // colour): the colours at some pixels, or a colour that must not be there.
    QTest::addColumn<QList<std::tuple<quint16, quint16, QByteArray>>>("records");
    QTest::addColumn<QRectF>("source");
    QTest::addColumn<QList<QPair<QPoint, QRgb>>>("expected");
    QTest::addColumn<QPoint>("blended"); // a pixel neither red nor blue; (-1, -1): none
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    using E = QList<QPair<QPoint, QRgb>>;
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255),
               green = qRgb(0, 255, 0);
    const auto attributes = [](quint32 wrap, quint32 clamp) {
        return std::tuple<quint16, quint16, QByteArray>{
            EmfPlusBuilder::Object, 8 << 8 | 6,
            EmfPlusBuilder::words({0xDBC01002u, 0, wrap, clamp, 0, 0})};
    };
    QTest::newRow("nearest neighbour") << R{{0x4021, 5, {}}} << QRectF(0, 0, 2, 1)
                                       << E{{{9, 5}, red}, {{10, 5}, blue}} << QPoint(-1, -1);
    QTest::newRow("interpolated") << R{{0x4021, 7, {}}} << QRectF(0, 0, 2, 1)
                                  << E{{{0, 5}, red}, {{19, 5}, blue}} << QPoint(9, 5);
    // A source twice the image's width: beyond its edge nothing, the image again, or the
    // clamp colour.
    QTest::newRow("beyond the edge: nothing")
        << R{{0x4021, 5, {}}} << QRectF(0, 0, 4, 1)
        << E{{{2, 5}, red}, {{7, 5}, blue}, {{12, 5}, white}} << QPoint(-1, -1);
    QTest::newRow("beyond the edge: tiled")
        << R{{0x4021, 5, {}}, attributes(0, 0)} << QRectF(0, 0, 4, 1)
        << E{{{2, 5}, red}, {{12, 5}, red}, {{17, 5}, blue}} << QPoint(-1, -1);
    QTest::newRow("beyond the edge: clamp colour")
        << R{{0x4021, 5, {}}, attributes(4, 0xFF00FF00)} << QRectF(0, 0, 4, 1)
        << E{{{2, 5}, red}, {{12, 5}, green}, {{17, 5}, green}} << QPoint(-1, -1);
}

void TestMetafile::emfPlusImageSampling() {
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    using E = QList<QPair<QPoint, QRgb>>;
    QFETCH(R, records);
    QFETCH(QRectF, source);
    QFETCH(E, expected);
    QFETCH(QPoint, blended);
    const QImage image = renderEmfPlus(20, 10, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 5 << 8 | 4,
                    EmfPlusBuilder::words(
                        {0xDBC01002u, 1, 2, 1, 8, 0x0026200A, 0, 0xFFFF0000, 0xFF0000FF}));
        for (const auto& [type, flags, data] : records)
            plus.record(type, flags, data);
        plus.record(
            0x401A, 4,
            EmfPlusBuilder::words({6, 2}) +
                EmfPlusBuilder::floats({float(source.x()), float(source.y()), float(source.width()),
                                        float(source.height()), 0, 0, 20, 10}));
    });
    for (const auto& [at, colour] : expected)
        QVERIFY2(
            image.pixel(at) == colour,
            qPrintable(
                QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(image.pixel(at), 8, 16)));
    if (blended.x() >= 0) {
        const QRgb c = image.pixel(blended);
        QVERIFY2(c != qRgb(255, 0, 0) && c != qRgb(0, 0, 255), qPrintable(QString::number(c, 16)));
    }
}

void TestMetafile::emfPlusTextClipping_data() {
    // "HIH" in a 20-pixel Arial in a box 8 pixels high from y = 5: clipped to the box, not
    // clipped, or (a line limit) left out as no whole line fits.
    QTest::addColumn<quint32>("formatFlags");
    QTest::addColumn<int>("lowestInk"); // -1: no ink
    QTest::newRow("clipped to its box") << 0u << 12;
    QTest::newRow("no clip") << 0x4000u << 25;
    QTest::newRow("line limit") << 0x6000u << -1;
}

void TestMetafile::emfPlusTextClipping() {
    QFETCH(quint32, formatFlags);
    QFETCH(int, lowestInk);
    const QString text = QStringLiteral("HIH");
    const QImage image = renderEmfPlus(200, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::ObjectKind(6), 1, fontObject(QStringLiteral("Arial"), 20));
        plus.object(EmfPlusBuilder::ObjectKind(7), 2,
                    EmfPlusBuilder::words({0xDBC01002u, formatFlags, 0, 0, 0, 0, 0}) +
                        QByteArray(40, '\0'));
        plus.record(0x401C, ColorBrush | 1,
                    EmfPlusBuilder::words({0xFF000000, 2, quint32(text.size())}) +
                        EmfPlusBuilder::floats({10, 5, 180, 8}) +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    });
    const QRect ink = inkBox(image);
    if (lowestInk < 0) {
        QCOMPARE(ink, QRect());
    } else if (formatFlags & 0x4000) {
        QVERIFY2(ink.bottom() >= lowestInk - 4 && ink.top() >= 5,
                 qPrintable(QString::number(ink.bottom())));
    } else {
        QVERIFY2(ink.bottom() <= lowestInk && ink.top() >= 5 && !ink.isEmpty(),
                 qPrintable(QString::number(ink.bottom())));
    }
}

void TestMetafile::emfPlusTextTrimming_data() {
    // "HHHHHHHH" in a 20-pixel Arial on one line, neither wrapped nor clipped, in a box 60
    // pixels wide from x = 10: it runs on beyond the box, or ends in an ellipsis inside it.
    QTest::addColumn<quint32>("trimming");
    QTest::addColumn<bool>("beyond");
    QTest::newRow("not trimmed") << 0u << true;
    QTest::newRow("ellipsis") << 3u << false;
    QTest::newRow("ellipsis in the middle") << 5u << false;
}

void TestMetafile::emfPlusTextTrimming() {
    QFETCH(quint32, trimming);
    QFETCH(bool, beyond);
    const QString text = QStringLiteral("HHHHHHHH");
    const QImage image = renderEmfPlus(200, 40, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::ObjectKind(6), 1, fontObject(QStringLiteral("Arial"), 20));
        plus.object(EmfPlusBuilder::ObjectKind(7), 2,
                    EmfPlusBuilder::words(
                        {0xDBC01002u, 0x5000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, trimming, 0, 0}));
        plus.record(0x401C, ColorBrush | 1,
                    EmfPlusBuilder::words({0xFF000000, 2, quint32(text.size())}) +
                        EmfPlusBuilder::floats({10, 5, 60, 30}) +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    });
    const QRect ink = inkBox(image);
    QVERIFY(!ink.isEmpty());
    QVERIFY2((ink.right() >= 70) == beyond, qPrintable(QString::number(ink.right())));
}

void TestMetafile::damagedEmfPlusRecords_data() {
    // Damaged GDI+ records in one comment; a fill in the next comment must still draw.
    QTest::addColumn<QByteArray>("records");
    const auto record = [](quint16 type, quint16 flags, quint32 size, quint32 dataSize,
                           const QByteArray& data) {
        QByteArray out;
        EmfPlusBuilder::put16(out, type);
        EmfPlusBuilder::put16(out, flags);
        return out + EmfPlusBuilder::words({size, dataSize}) + data;
    };
    QTest::newRow("record beyond the comment") << record(0x400A, 0x8000, 0x7ffffff0, 8, {});
    QTest::newRow("data beyond the record") << record(0x400A, 0x8000, 12, 100, {});
    QTest::newRow("rectangle count beyond the data")
        << record(0x400A, 0x8000, 20, 8, EmfPlusBuilder::words({Red, 0x10000000}));
    QTest::newRow("path points beyond the data")
        << record(0x4008, 0x0301, 24, 12, EmfPlusBuilder::words({0xDBC01002u, 0x40000000, 0})) +
               record(0x4014, 0x8001, 16, 4, EmfPlusBuilder::words({Red}));
    QTest::newRow("continued object larger than announced")
        << record(0x4008, 0x8301, 24, 12, EmfPlusBuilder::words({4, 1, 2})) +
               record(0x4008, 0x0301, 20, 8, EmfPlusBuilder::words({3, 4}));
    QTest::newRow("continued object of a huge size")
        << record(0x4008, 0x8101, 20, 8, EmfPlusBuilder::words({0xfffffff0u, 1}));
    QTest::newRow("object beyond the table")
        << record(0x4008, 0x01c8, 24, 12, EmfPlusBuilder::solidBrush(Red));
    QTest::newRow("restore of a state never saved")
        << record(0x4026, 0, 16, 4, EmfPlusBuilder::words({9}));
    QTest::newRow("pen with dashes beyond the data")
        << record(0x4008, 0x0201, 36, 24,
                  EmfPlusBuilder::words({0xDBC01002u, 0, 0x100, 0, 0x3f800000, 0x7fffffff}));
    QTest::newRow("path gradient with colours beyond the data")
        << record(0x4008, 0x0101, 44, 32,
                  EmfPlusBuilder::words({0xDBC01002u, 3, 0, 0, 0xFFFF0000, 0, 0, 0x7fffffff}));
    QTest::newRow("path gradient with boundary points beyond the data") << record(
        0x4008, 0x0101, 52, 40,
        EmfPlusBuilder::words({0xDBC01002u, 3, 0, 0, 0xFFFF0000, 0, 0, 1, 0xFF0000FF, 0x7fffffff}));
    QTest::newRow("indexed bitmap with a palette beyond the data")
        << record(0x4008, 0x0501, 48, 36,
                  EmfPlusBuilder::words({0xDBC01002u, 1, 2, 2, 4, 0x00030803, 0, 0, 0x1000}));
    QTest::newRow("bitmap rows beyond the data")
        << record(0x4008, 0x0501, 44, 32,
                  EmfPlusBuilder::words({0xDBC01002u, 1, 100, 100, 200, 0x00021005, 0, 0}));
    QTest::newRow("embedded metafile larger than its record")
        << record(0x4008, 0x0501, 32, 20, EmfPlusBuilder::words({0xDBC01002u, 2, 3, 0x10000, 0x1}));
    QTest::newRow("embedded metafile that is not one")
        << record(0x4008, 0x0501, 32, 20, EmfPlusBuilder::words({0xDBC01002u, 2, 3, 4, 0x1}));
    QTest::newRow("driver string with glyphs beyond the data")
        << record(0x4036, 0x8001, 28, 16, EmfPlusBuilder::words({Red, 1, 0, 0x10000}));
    QTest::newRow("gradient with stops beyond the data")
        << record(0x4008, 0x0101, 64, 52,
                  EmfPlusBuilder::words({0xDBC01002u, 4, 4, 0, 0, 0, 0x3f800000, 0x3f800000, 0, 0,
                                         0, 0, 0x7fffffff}));
}

void TestMetafile::damagedEmfPlusRecords() {
    QFETCH(QByteArray, records);
    EmfBuilder emf;
    EmfPlusBuilder plus;
    plus.header(false);
    plus.flushInto(emf);
    emf.record(70, {qint32(4 + records.size()), 0x2B464D45}, records);
    fillRect(plus, Blue, QRectF(0, 0, 4, 4));
    plus.flushInto(emf);
    const QImage image = renderBytes(emf.build(20, 20));
    QCOMPARE(inkBox(image), QRect(0, 0, 4, 4));
}

// ---- transform order and records that claim what they do not hold ----

void TestMetafile::emfPlusTransformOrder_data() {
    // Records before a 4 x 4 rectangle at the origin, the output's scale, and where the
    // rectangle lands. A scale and a translation do not commute, so each row tells the order
    // the transforms compose in.
    QTest::addColumn<QList<std::tuple<quint16, quint16, QByteArray>>>("records");
    QTest::addColumn<int>("outputScale");
    QTest::addColumn<QRect>("expected");
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    const auto f = [](std::initializer_list<float> v) { return EmfPlusBuilder::floats(v); };
    constexpr quint16 BeginContainer = 0x4027;
    // Inside a container, the world transform applies first and the container's outside it.
    QTest::newRow("container without parameters")
        << R{{PlusScaleWorldTransform, 0, f({2, 2})},
             {PlusBeginContainerNoParams, 0, EmfPlusBuilder::words({1})},
             {PlusTranslateWorldTransform, 0, f({5, 0})}}
        << 1 << QRect(10, 0, 8, 8);
    // The source rectangle lands on the destination within the world transform of the time.
    QTest::newRow("container of rectangles")
        << R{{PlusScaleWorldTransform, 0, f({2, 2})},
             {BeginContainer, 0, f({10, 0, 20, 20, 0, 0, 10, 10}) + EmfPlusBuilder::words({2})}}
        << 1 << QRect(20, 0, 16, 16);
    QTest::newRow("container of rectangles, world inside")
        << R{{BeginContainer, 0, f({10, 0, 20, 20, 0, 0, 10, 10}) + EmfPlusBuilder::words({2})},
             {PlusTranslateWorldTransform, 0, f({5, 0})}}
        << 1 << QRect(20, 0, 8, 8);
    // World units become page units, then device pixels, then output pixels.
    QTest::newRow("world, then page")
        << R{{PlusSetPageTransform, 2, f({2})}, {PlusTranslateWorldTransform, 0, f({5, 0})}} << 1
        << QRect(10, 0, 8, 8);
    QTest::newRow("world, then output")
        << R{{PlusTranslateWorldTransform, 0, f({5, 0})}} << 2 << QRect(10, 0, 8, 8);
    QTest::newRow("container, then page")
        << R{{PlusTranslateWorldTransform, 0, f({5, 0})},
             {PlusBeginContainerNoParams, 0, EmfPlusBuilder::words({1})},
             {PlusSetPageTransform, 2, f({2})}}
        << 1 << QRect(10, 0, 8, 8);
}

void TestMetafile::emfPlusTransformOrder() {
    using R = QList<std::tuple<quint16, quint16, QByteArray>>;
    QFETCH(R, records);
    QFETCH(int, outputScale);
    QFETCH(QRect, expected);
    const MetafileDocument document(emfPlusFile(60, 40, [&](EmfPlusBuilder& plus) {
        for (const auto& [type, flags, data] : records)
            plus.record(type, flags, data);
        fillRect(plus, Blue, QRectF(0, 0, 4, 4));
    }));
    QCOMPARE(inkBox(render(document, document.naturalSize() * outputScale)), expected);
}

void TestMetafile::wmfZeroSizeRecords() {
    // A record whose size is 0 words ends the records, both where the window is looked for
    // before playing and where they play: read as it says, it would be read again forever.
    const QByteArray zeroSize = QByteArray::fromHex("000000003500"); // REALIZEPALETTE
    WmfBuilder unsized;
    unsized.rawRecord(zeroSize);
    unsized.record(0x020B, {0, 0});   // SETWINDOWORG
    unsized.record(0x020C, {16, 16}); // SETWINDOWEXT
    QVERIFY_THROWS_EXCEPTION(QuilloError, MetafileDocument(unsized.build()));

    // With a placeable header the window is known: what comes before the record plays.
    WmfBuilder wmf;
    wmf.record(0x02FC, {0, 0, 0, 0}); // CREATEBRUSHINDIRECT black
    wmf.record(0x012D, {0});          // SELECTOBJECT
    wmf.record(0x041B, {12, 12, 4, 4});
    wmf.rawRecord(zeroSize);
    wmf.record(0x041B, {3, 3, 0, 0});
    QByteArray placeable;
    for (quint16 v : {0xCDD7, 0x9AC6, 0, 0, 0, 16, 16, 96, 0, 0, 0})
        WmfBuilder::put16(placeable, v);
    const MetafileDocument document(placeable + wmf.build());
    QCOMPARE(document.naturalSize(), QSize(16, 16));
    QCOMPARE(inkBox(render(document, document.naturalSize())), QRect(4, 4, 8, 8));
}

void TestMetafile::emfPlusImageBudget() {
    // The images a picture holds at once have a budget of pixels, whatever sizes their headers
    // claim: an RLE bitmap of a few bytes can claim millions. One beyond what is left is left
    // out; replacing an object gives its pixels back.
    const int side = 2896; // within the budget alone
    const QImage image = renderEmfPlus(40, 10, [&](EmfPlusBuilder& plus) {
        drawImageObject(plus, 1, rleBitmapFile(side, side, {qRgb(255, 0, 0)}), {side, side},
                        QRectF(0, 0, 10, 10));
        drawImageObject(plus, 2, rleBitmapFile(64, 64, {qRgb(0, 255, 0)}), {64, 64},
                        QRectF(10, 0, 10, 10));
        drawImageObject(plus, 1, rleBitmapFile(64, 64, {qRgb(0, 0, 255)}), {64, 64},
                        QRectF(20, 0, 10, 10));
        drawImageObject(plus, 2, rleBitmapFile(64, 64, {qRgb(0, 255, 0)}), {64, 64},
                        QRectF(30, 0, 10, 10));
    });
    QCOMPARE(image.pixel(5, 5), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(15, 5), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(25, 5), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(35, 5), qRgb(0, 255, 0));
}

void TestMetafile::emfPlusImageParts_data() {
    // An image drawn far smaller than it is, or far larger with only a part in the output: only
    // the pixels that land in the output are sampled, and they land where they belong.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRectF>("destination");
    QTest::addColumn<QList<std::tuple<QPoint, QRgb>>>("pixels");
    using P = QList<std::tuple<QPoint, QRgb>>;
    const QList<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 0, 255)};
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    // Left half red, right half blue.
    QTest::newRow("shrunk far") << rleBitmapFile(1200, 1200, colours, {{600, 0}, {600, 1}})
                                << QSize(1200, 1200) << QRectF(0, 0, 20, 20)
                                << P{{{3, 3}, red},
                                     {{8, 16}, red},
                                     {{12, 3}, blue},
                                     {{17, 16}, blue}};
    QTest::newRow("shrunk far, partly outside")
        << rleBitmapFile(1200, 1200, colours, {{600, 0}, {600, 1}}) << QSize(1200, 1200)
        << QRectF(-20, -20, 40, 40) << P{{{3, 3}, blue}, {{17, 16}, blue}};
    // Columns of 1 red, 1 blue, 2 red: magnified ten times across, the output shows the blue one
    // and the red ones round it.
    QTest::newRow("magnified, a part shown")
        << rleBitmapFile(4, 4, colours, {{1, 0}, {1, 1}, {2, 0}}) << QSize(4, 4)
        << QRectF(-5, -60, 40, 160)
        << P{{{2, 10}, red}, {{6, 10}, blue}, {{13, 10}, blue}, {{17, 10}, red}};
}

void TestMetafile::emfPlusImageParts() {
    using P = QList<std::tuple<QPoint, QRgb>>;
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    QFETCH(QRectF, destination);
    QFETCH(P, pixels);
    const QImage image = renderEmfPlus(20, 20, [&](EmfPlusBuilder& plus) {
        plus.record(0x4021, 5); // nearest neighbour
        drawImageObject(plus, 1, file, size, destination);
    });
    for (const auto& [at, colour] : pixels)
        QVERIFY2(
            image.pixel(at) == colour,
            qPrintable(
                QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(image.pixel(at), 8, 16)));
}

void TestMetafile::emfPlusRegionCost_data() {
    // Two combs, of stripes down and across, combined by exclusive or: every stripe crosses
    // every other. A few combine exactly, into a chequerboard; so many that combining them
    // would cost more than a combination may combine as their bounding boxes, which cover each
    // other inside the picture.
    QTest::addColumn<int>("stripes");
    QTest::addColumn<bool>("exact");
    QTest::newRow("a few") << 16 << true;
    QTest::newRow("too many") << 128 << false;
}

void TestMetafile::emfPlusRegionCost() {
    QFETCH(int, stripes);
    QFETCH(bool, exact);
    const auto comb = [stripes](bool down) {
        QList<QByteArray> nodes;
        const float pitch = 100.0f / stripes;
        for (int i = 0; i < stripes; ++i)
            nodes.append(EmfPlusBuilder::words({0x10000000}) +
                         (down ? EmfPlusBuilder::floats({i * pitch, -10, pitch / 2, 120})
                               : EmfPlusBuilder::floats({-10, i * pitch, 120, pitch / 2})));
        while (nodes.size() > 1) { // a balanced tree of unions
            QList<QByteArray> next;
            for (qsizetype i = 0; i + 1 < nodes.size(); i += 2)
                next.append(EmfPlusBuilder::words({2}) + nodes[i] + nodes[i + 1]);
            nodes = next;
        }
        return nodes.first();
    };
    const QImage image = renderEmfPlus(100, 100, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 4 << 8 | 1,
                    EmfPlusBuilder::words({0xDBC01002u, quint32(4 * stripes - 1), 3}) + comb(true) +
                        comb(false));
        plus.record(0x4013, ColorBrush | 1, EmfPlusBuilder::words({Blue})); // FillRegion
    });
    int ink = 0;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    if (exact)
        QVERIFY2(ink > 80 * 80 / 4 && ink < 80 * 80 * 3 / 4, qPrintable(QString::number(ink)));
    else
        QCOMPARE(ink, 0);
}

void TestMetafile::emfPlusLargeMirroredTexture() {
    // A texture tiled beside its mirror image would double an image this large: the tile is
    // smoothed down first and keeps its size. Left half red, right half blue, 1500 pixels
    // drawn as 150: red, blue, then mirrored blue, red.
    const QByteArray bmp =
        rleBitmapFile(1500, 1500, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, {{750, 0}, {750, 1}});
    const QByteArray brush = EmfPlusBuilder::words({0xDBC01002u, 2, 2, 1}) +
                             EmfPlusBuilder::floats({0.1f, 0, 0, 0.1f, 0, 0}) +
                             EmfPlusBuilder::words({0xDBC01002u, 1, 0, 0, 0, 0, 1}) + bmp;
    const QImage image = renderEmfPlus(300, 10, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::BrushObject, 1, brush);
        plus.record(PlusFillRects, 0,
                    EmfPlusBuilder::words({1, 1}) + EmfPlusBuilder::floats({0, 0, 300, 10}));
    });
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    for (const auto& [x, colour] : {std::pair{72, red}, {78, blue}, {220, blue}, {228, red}})
        QVERIFY2(image.pixel(x, 5) == colour, qPrintable(QString::number(x)));
}

void TestMetafile::emfPlusEmbeddedMetafileBudget() {
    // An embedded picture drawn over and over plays for a share of the picture's own bytes:
    // a 4 KB one drawn into 40 columns fills the first ones, not all of them.
    EmfBuilder inner;
    inner.record(70, {4096 + 4, 0x12345678}, QByteArray(4096, '\0')); // a comment of another kind
    EmfPlusBuilder innerPlus;
    innerPlus.header(false);
    fillRect(innerPlus, Blue, QRectF(0, 0, 10, 10));
    innerPlus.record(EmfPlusBuilder::EndOfFile, 0);
    innerPlus.flushInto(inner);
    const QByteArray metafile = inner.build(10, 10);
    const QImage image = renderEmfPlus(80, 10, [&](EmfPlusBuilder& plus) {
        plus.record(EmfPlusBuilder::Object, 5 << 8 | 3,
                    EmfPlusBuilder::words({0xDBC01002u, 2, 3, quint32(metafile.size())}) +
                        metafile);
        for (int i = 0; i < 40; ++i)
            plus.record(0x401A, 3,
                        EmfPlusBuilder::words({0xff, 2}) +
                            EmfPlusBuilder::floats({0, 0, 10, 10, float(2 * i), 0, 2, 10}));
    });
    int drawn = 0;
    while (drawn < 40 && image.pixel(2 * drawn, 5) == qRgb(0, 0, 255))
        ++drawn;
    QVERIFY2(drawn >= 8 && drawn < 40, qPrintable(QString::number(drawn)));
    QCOMPARE(inkBox(image), QRect(0, 0, 2 * drawn, 10));
}

void TestMetafile::emfPlusClipPathWork() {
    // A clip of many elements is rasterised again for every drawing: once that has cost the
    // picture its budget, the clip stands in by its bounding box. The clip is the triangle
    // below (20, 0) .. (0, 20), its long side a zigzag of 4096 points.
    constexpr int Points = 4096;
    QByteArray points = EmfPlusBuilder::floats({0, 0});
    QByteArray types(1, '\0');
    for (int i = 0; i < Points; ++i) {
        const float t = float(i) / (Points - 1), wiggle = i % 2 ? 0.01f : 0;
        points += EmfPlusBuilder::floats({20 - 20 * t + wiggle, 20 * t});
        types += char(i + 1 < Points ? 1 : 0x81);
    }
    const QByteArray path = EmfPlusBuilder::words({0xDBC01002u, Points + 1, 0}) + points + types;
    const QImage image = renderEmfPlus(20, 20, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PathObject, 1, path);
        plus.record(PlusSetClipPath, 1);
        fillRect(plus, Red, QRectF(0, 0, 20, 10)); // clipped exactly
        // Enough drawings to spend the budget: 2^24 elements, and 16 a byte of the picture.
        for (int i = 0; i < 5000; ++i)
            fillRect(plus, Red, QRectF(1, 1, 1, 1));
        fillRect(plus, Blue, QRectF(0, 10, 20, 10)); // clipped to the box
    });
    QCOMPARE(image.pixel(2, 2), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(15, 8), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(18, 18), qRgb(0, 0, 255));
}

void TestMetafile::emfPlusPenWiderThanQtTakes() {
    // A pen of 40000 world units at 2000 to the pixel: 20 pixels wide, though QPen takes no
    // width from 2^15 up.
    const QImage image = renderEmfPlus(60, 60, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 1, EmfPlusBuilder::pen(40000, Blue));
        plus.record(PlusScaleWorldTransform, 0, EmfPlusBuilder::floats({0.0005f, 0.0005f}));
        plus.record(PlusDrawLines, 1,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({0, 60000, 120000, 60000}));
    });
    QCOMPARE(inkBox(image), QRect(0, 20, 60, 20));
}

void TestMetafile::emfPlusHostileFilesPlay_data() {
    // The GDI+ pictures of tests/data/hostile: each took gigabytes or seconds before its
    // records were weighed against what the output shows.
    QTest::addColumn<QString>("path");
    const QDir folder(QStringLiteral(QUILLO_HOSTILE_METAFILES));
    const QStringList names = folder.entryList({QStringLiteral("emfplus-*.emf")}, QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
}

void TestMetafile::emfPlusHostileFilesPlay() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const MetafileDocument document(file.readAll());
    for (const QSize size : {QSize(8, 8), QSize(256, 256), QSize(1024, 1024)})
        QVERIFY(!render(document, size).isNull());
}

void TestMetafile::emfPlusFineDashes_data() {
    // Dashes of a 2-pixel pen, in pen widths: those that repeat within two pixels show as their
    // average, a lighter solid line; coarser ones stay dashes.
    QTest::addColumn<float>("dash");
    QTest::addColumn<bool>("average");
    QTest::newRow("a pixel") << 0.25f << true;
    QTest::newRow("eight pixels") << 2.0f << false;
}

void TestMetafile::emfPlusFineDashes() {
    QFETCH(float, dash);
    QFETCH(bool, average);
    const QImage image = renderEmfPlus(40, 10, [&](EmfPlusBuilder& plus) {
        plus.object(EmfPlusBuilder::PenObject, 1,
                    EmfPlusBuilder::pen(2, Blue, 0x20 | 0x100,
                                        EmfPlusBuilder::words({5, 2}) +
                                            EmfPlusBuilder::floats({dash, dash})));
        plus.record(PlusDrawLines, 1,
                    EmfPlusBuilder::words({2}) + EmfPlusBuilder::floats({0, 5, 40, 5}));
    });
    QSet<QRgb> colours;
    for (int x = 4; x < 36; ++x)
        colours.insert(image.pixel(x, 4));
    if (average) {
        QCOMPARE(colours.size(), 1);
        const QColor shown = QColor::fromRgb(*colours.begin());
        QVERIFY2(shown.blue() == 255 && shown.red() > 100 && shown.red() < 156,
                 qPrintable(shown.name()));
    } else {
        QCOMPARE(colours, (QSet<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 255)}));
    }
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMetafile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_metafile.moc"
