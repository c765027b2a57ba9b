// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "converter/MemoryBudget.h"
#include "converter/MetafileConverter.h"
#include "converter/PixelPatches.h"
#include "converter/SvgOutputFilter.h"
#include "converter/SvgTextJoiner.h"
#include "metafile/MetafileImage.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/MetafileRendering.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <future>

// The converter as its users run it: metafile-render, its SVG and PDF drawn by librsvg and
// poppler and held against its PNG.

namespace {

// What one run of the tool left behind. A status of -1 means that it did not start, did not end in
// time or crashed; the tests expect 0, 1 or 2, so such a run fails their comparison.
struct Run {
    int status = -1;
    QString out, err;
};

// Runs the tool to its end and collects both streams. The environment is this process's own unless
// a test passes another.
Run run(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(QUILLO_METAFILE_RENDER), arguments);
    Run result;
    // The wait also returns false when the program could not be started. The early return leaves
    // the status at -1 and both texts empty; the destructor of QProcess ends a tool that is still
    // running.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = tool.exitCode();
    result.out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(tool.readAllStandardError());
    return result;
}

// The share of pixels whose colours differ by more than a quarter of the range in a channel:
// edges drawn with and without antialiasing differ by a little, a missing shape by much.
double differingShare(const QImage& a, const QImage& b) {
    // Both pictures are laid over white first, so that a transparent pixel and a white one count
    // as equal: the rasterisers may paint a page where the PNG has nothing.
    const QImage x = overWhite(a), y = overWhite(b);
    // The loops run over the size of the first picture and read the second at the same places, so
    // the caller has to check that the sizes are equal before it calls this.
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // One channel over the limit is enough. A difference of exactly 64 still passes, 65
            // counts.
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++differing;
        }
    // The height is multiplied as a 64-bit number, because the width is widened first; a large
    // picture cannot overflow the product.
    return double(differing) / (qint64(x.width()) * x.height());
}

// Whether the file is well-formed XML, and why not.
QString xmlErrorIn(const QString& path) {
    // An empty result means well-formed. A file that cannot be opened gives the text of that
    // error, so a missing output also fails the callers' checks.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QXmlStreamReader xml(&file);
    // The reader is at its end after an error too, so the loop stops at the first fault and
    // hasError() tells the two cases apart.
    while (!xml.atEnd())
        xml.readNext();
    return xml.hasError() ? u"%1 (line %2)"_qs.arg(xml.errorString()).arg(xml.lineNumber())
                          : QString();
}

// Text drawn in a font named face: EXTCREATEFONTINDIRECTW and EXTTEXTOUTW.
// One line of text in the face; with a spacing, each character that far from the one before.
QByteArray emfText(const QString& face, const QString& text, int spacing = 0) {
    EmfBuilder emf;
    QByteArray font;
    // Five 32-bit values, eight single bytes and 64 bytes for the face make 20 + 8 + 64 = 92
    // bytes, the size of a LOGFONTW.
    for (qint32 v : {-20, 0, 0, 0, 400})
        EmfBuilder::put32(font, quint32(v));
    font += QByteArray(8, '\0');
    QByteArray faceBytes(64, '\0');
    // The face field has room for 32 UTF-16 units, low byte first. Stopping after 31 keeps the
    // last one zero, so that a longer name is cut and still ends with a terminator.
    for (int i = 0; i < face.size() && i < 31; ++i) {
        faceBytes[2 * i] = char(face[i].unicode() & 0xff);
        faceBytes[2 * i + 1] = char(face[i].unicode() >> 8);
    }
    // The font gets handle 1 and is selected by it in the next record. Both have to come before
    // the text, which is drawn in the font selected at that moment.
    emf.record(82, {1}, font + faceBytes);
    emf.record(37, {1});
    QByteArray chars;
    for (QChar c : text)
        chars.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    // The array of advances after the text has to start at a multiple of four bytes. Thirteen
    // characters take 26 bytes and get 2 more; with 28 bytes the outer remainder turns the 4 into
    // 0 and nothing is added.
    chars.append(QByteArray((4 - chars.size() % 4) % 4, '\0'));
    QByteArray dx;
    // One advance for each UTF-16 unit. Without a spacing the loop does not run, and the record
    // below gives 0 as the offset of the array.
    for (qsizetype i = 0; spacing > 0 && i < text.size(); ++i)
        EmfBuilder::put32(dx, quint32(spacing));
    // Offsets count from the start of the record: 8 bytes of type and size and 17 values of 4
    // bytes put the text at 76. For thirteen characters, padded to 28 bytes, the advances start at
    // 76 + 28 = 104.
    emf.record(84,
               {0, 0, 0, 0, 1, 0, 0, 4, 8, qint32(text.size()), 76, 0, 0, 0, 0, 0,
                spacing > 0 ? qint32(76 + chars.size()) : 0},
               chars + dx);
    return emf.build(200, 40);
}

// A GDI+ path gradient, red at the centre of the square (0, 0) .. (40, 40) and blue on its
// boundary, filling the rectangle (0, 0) .. (50, 50): only the square is drawn.
QByteArray emfPlusPathGradient() {
    EmfPlusBuilder plus;
    plus.header(false);
    // The brush is stored as object 2, and the fill record names it by that number. Colours are
    // ARGB, so 0xFFFF0000 is opaque red for the centre and 0xFF0000FF opaque blue for the
    // boundary.
    plus.object(EmfPlusBuilder::BrushObject, 2,
                EmfPlusBuilder::words({0xDBC01002u, 3, 0, 0, 0xFFFF0000u}) +
                    EmfPlusBuilder::floats({20, 20}) + EmfPlusBuilder::words({1, 0xFF0000FFu}) +
                    EmfPlusBuilder::words({4}) +
                    EmfPlusBuilder::floats({0, 0, 40, 0, 40, 40, 0, 40}));
    plus.record(0x400A, 0, EmfPlusBuilder::words({2, 1}) + EmfPlusBuilder::floats({0, 0, 50, 50}));
    // The closing record has to be in the stream before it is flushed into the EMF, and the flush
    // has to come before build(), which makes the bytes of the finished file.
    plus.record(EmfPlusBuilder::EndOfFile, 0);
    EmfBuilder emf;
    plus.flushInto(emf);
    return emf.build(50, 50);
}

} // namespace

// A function ending in _data fills a table, and Qt Test runs the function of the plain name once
// for each row. Some tests start the tool and look at its status, messages and files; others call
// the converter's classes in this process, where a step such as the cutting of patches or the
// filtering of SVG can be checked by itself. Each test writes the inputs it needs, so that none
// depends on another having run.
class TestMetafileConverter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pngIsTransparentWhereNothingIsDrawn();
    void vectorOutputsLookLikePng_data();
    void vectorOutputsLookLikePng();
    void vectorsStayVectors();
    void pixelsOnlyWhereNeeded();
    void pixelPatches_data();
    void pixelPatches();
    void sizes_data();
    void sizes();
    void largePngIsDrawnInBands();
    void severalInputs();
    void batchIsAsFilesOneByOne_data();
    void batchIsAsFilesOneByOne();
    void memoryBudget();
    void outputFolderThatCannotBeMade();
    void badArguments_data();
    void badArguments();
    void leavesNothingInTheTemporaryFolder();
    void svgFilter_data();
    void svgFilter();
    void svgMarkupBeforeRootEnd_data();
    void svgMarkupBeforeRootEnd();
    void svgTextHoldsOnlyXmlCharacters();
    void svgJoiner_data();
    void svgJoiner();
    void spacedTextStaysOneText();
    void corpusSvgIsXml_data();
    void corpusSvgIsXml();

private:
    // Shared by the tests and removed with the test object. Rows of one test reuse the same file
    // names and overwrite them, so the status of a run has to be checked before its output is
    // read.
    QTemporaryDir m_dir;
};

// The helper answers with a description of what is wrong with the picture, and an empty text means
// that nothing is, so the message of a failure names the fault.
void TestMetafileConverter::pngIsTransparentWhereNothingIsDrawn() {
    const QString input =
        MetafileFixtures::write(m_dir, u"ellipse.emf"_qs, MetafileFixtures::emfEllipse());
    const QString png = m_dir.filePath(u"ellipse.png"_qs);
    const Run r = run({input, png});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString fault = MetafileFixtures::ellipseFault(QImage(png));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestMetafileConverter::vectorOutputsLookLikePng_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("format");
    // Two rows for each fixture, one for SVG and one for PDF, named after both so that a failure
    // tells which output is wrong.
    for (const MetafileFixture& fixture : MetafileFixtures::all())
        for (const QString& format : {u"svg"_qs, u"pdf"_qs})
            QTest::addRow("%s as %s", fixture.name, qPrintable(format))
                << fixture.bytes << fixture.suffix << format;
    // Its pixels are computed; where they are needed, only the fill's place.
    for (const QString& format : {u"svg"_qs, u"pdf"_qs})
        QTest::addRow("path gradient as %s", qPrintable(format))
            << emfPlusPathGradient() << u"emf"_qs << format;
}

// Converts the same bytes to a PNG and to the vector format, lets an outside program draw the
// vector file at the PNG's size and compares the two pictures.
void TestMetafileConverter::vectorOutputsLookLikePng() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QString, format);
    const QString rasteriser = format == u"svg" ? u"rsvg-convert"_qs : u"pdftoppm"_qs;
    // A missing rasteriser is a failure and not a skip; otherwise the comparison could go unmade
    // without being noticed.
    if (QStandardPaths::findExecutable(rasteriser).isEmpty())
        QFAIL(qPrintable(rasteriser + u" is missing (packages librsvg2-bin, poppler-utils)"_qs));
    const QString input = MetafileFixtures::write(m_dir, u"picture."_qs + suffix, bytes);
    // Three times the natural width, so that edges are a small part of the picture.
    const QSize natural = MetafileDocument(bytes).naturalSize();
    // Only the width is passed on, and the height has to follow from the proportions: a natural 60
    // x 40 gives 180 x 120. The comparison with natural * 3 below checks this.
    const QString width = QString::number(natural.width() * 3);
    const QString png = m_dir.filePath(u"out.png"_qs), vector = m_dir.filePath(u"out."_qs + format);
    for (const QString& output : {png, vector}) {
        const Run r = run({u"--width"_qs, width, input, output});
        QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    const QImage expected(png);
    QCOMPARE(expected.size(), natural * 3);
    const QString drawn = m_dir.filePath(u"drawn"_qs);
    QProcess rasterise;
    // The two programs name their output differently. rsvg-convert writes to the path it is given,
    // so the suffix is added here; pdftoppm takes a path without suffix and adds .png itself.
    // Either way the result is read from the same file.
    if (format == u"svg")
        rasterise.start(rasteriser, {u"-w"_qs, width, u"-h"_qs, QString::number(expected.height()),
                                     vector, u"-o"_qs, drawn + u".png"_qs});
    else
        rasterise.start(rasteriser,
                        {u"-png"_qs, u"-singlefile"_qs, u"-scale-to-x"_qs, width, u"-scale-to-y"_qs,
                         QString::number(expected.height()), vector, drawn});
    QVERIFY(rasterise.waitForFinished(60000));
    QCOMPARE(rasterise.exitCode(), 0);
    const QImage actual(drawn + u".png"_qs);
    // The sizes must agree before the pixels are compared, since differingShare() reads both
    // pictures with the same coordinates.
    QCOMPARE(actual.size(), expected.size());
    // The share left for edges is under three percent. A 60 x 40 picture drawn at 180 x 120 has
    // 21600 pixels, so 648 differing ones already fail.
    const double share = differingShare(actual, expected);
    QVERIFY2(share < 0.03, qPrintable(u"%1% of the pixels differ"_qs.arg(share * 100)));
}

void TestMetafileConverter::vectorsStayVectors() {
    // Shapes are written as shapes; a raster operation that reads the output, as an image.
    const QString shapes =
        MetafileFixtures::write(m_dir, u"shapes.emf"_qs, MetafileFixtures::emfShapes());
    const QString rop =
        MetafileFixtures::write(m_dir, u"rop.emf"_qs, MetafileFixtures::emfRasterOperation());
    // Converts to SVG and returns its bytes. A failed run or an unreadable file gives an empty
    // array, so an SVG left from the call before is not taken for the new one.
    const auto svgOf = [&](const QString& input) {
        const QString output = m_dir.filePath(u"vectors.svg"_qs);
        if (run({input, output}).status != 0)
            return QByteArray();
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray plain = svgOf(shapes);
    // This check also guards the next one: an empty array has no image in it either and would pass
    // that one alone.
    QVERIFY(plain.contains("<path"));
    QVERIFY(!plain.contains("<image"));
    const QByteArray withPixels = svgOf(rop);
    QVERIFY(withPixels.contains("<image"));
}

void TestMetafileConverter::pixelsOnlyWhereNeeded() {
    // Two small raster operations in opposite corners of a large page: the PDF and the SVG
    // hold an image of each, not one of the page between them.
    EmfBuilder emf;
    // A bitmap header of ten 32-bit values, 40 bytes: 2 x 2 pixels, with one plane in the low half
    // and 24 bits per pixel in the high half of the fourth value.
    QByteArray bmi;
    for (qint32 v : {40, 2, 2, 1 | (24 << 16), 0, 0, 0, 0, 0, 0})
        EmfBuilder::put32(bmi, quint32(v));
    // A row of two pixels takes 6 bytes and is padded to 8, as rows of a bitmap are, so two rows
    // make the 16 bytes that the record states.
    const QByteArray bits = QByteArray::fromHex("ffffff000000000000ff00ffffff0000");
    // SRCINVERT combines the source with what is already on the page by exclusive or, so its
    // result depends on the pixels below. In the record, 8 bytes of type and size and 18 values of
    // 4 bytes put the header at 80 and the bits at 80 + 40 = 120.
    for (const QPoint at : {QPoint(10, 10), QPoint(3970, 2970)})
        // STRETCHDIBITS with SRCINVERT, 16 x 16.
        emf.record(81,
                   {0, 0, 0, 0, at.x(), at.y(), 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00660046, 16, 16},
                   bmi + bits);
    const QString input = MetafileFixtures::write(m_dir, u"corners.emf"_qs, emf.build(4000, 3000));
    for (const QString& format : {u"pdf"_qs, u"svg"_qs}) {
        const QString output = m_dir.filePath(u"corners."_qs + format);
        const Run r = run({input, output});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Both patterns capture a width and a height. Read as Latin-1, each byte of the file
        // becomes one character, so the compressed streams of the PDF do not get in the way of the
        // search.
        static const QRegularExpression pdfImage(
            u"/Subtype /Image\\s*/Width (\\d+)\\s*/Height (\\d+)"_qs);
        static const QRegularExpression svgImage(
            u"<image x=\"\\d+\" y=\"\\d+\" width=\"(\\d+)\" height=\"(\\d+)\""_qs);
        int images = 0;
        for (const QRegularExpressionMatch& m :
             (format == u"pdf" ? pdfImage : svgImage).globalMatch(QString::fromLatin1(bytes))) {
            const int width = m.captured(1).toInt(), height = m.captured(2).toInt();
            // The areas and their softened edges, from a corner at multiples of 64 pixels; the
            // 2 x 2 bitmap itself is in the vectors too.
            QVERIFY2(width <= 128 && height <= 128,
                     qPrintable(u"%1: an image of %2 x %3"_qs.arg(format).arg(width).arg(height)));
            // Every image found must be small, but only those of at least 16 x 16 are counted, the
            // size of one drawn area. The 2 x 2 bitmap passes the limit above and adds nothing.
            images += width >= 16 && height >= 16;
        }
        // Fewer would mean that a corner had lost its pixels, more that an area was cut up without
        // need. One image for both corners would already have failed the size limit, since they
        // lie nearly 4000 pixels apart.
        QCOMPARE(images, 2);
    }
}

void TestMetafileConverter::pixelPatches_data() {
    QTest::addColumn<QRegion>("areas");
    QTest::addColumn<int>("patches"); // how many, or -1 for any number within the limits
    // No areas, no patches: the loop of the test does not run, and the union of nothing is
    // compared with the empty region.
    QTest::newRow("none") << QRegion() << 0;
    QTest::newRow("one rectangle") << QRegion(70, 130, 50, 40) << 1;
    QTest::newRow("two far apart") << (QRegion(0, 0, 20, 20) + QRegion(9000, 7000, 20, 20)) << 2;
    QTest::newRow("a large area") << QRegion(0, 0, 16000, 16000) << -1;
    // A pattern of many small areas over a page: the number of patches stays bounded.
    QRegion dots;
    // 32 rows of 32 dots, 1024 areas of 3 x 3 pixels that lie too far apart for one patch and are
    // too many for one patch each to be sensible.
    for (int y = 0; y < 16000; y += 500)
        for (int x = 0; x < 16000; x += 500)
            dots += QRect(x, y, 3, 3);
    QTest::newRow("dots over a page") << dots << -1;
    // 2500 squares that touch at their corners. They cover 40000 pixels, while the rectangle
    // around them has 10000 x 10000, so a single patch for the whole would be almost all empty.
    QTest::newRow("a thin diagonal") << [] {
        QRegion line;
        for (int i = 0; i < 10000; i += 4)
            line += QRect(i, i, 4, 4);
        return line;
    }() << -1;
}

void TestMetafileConverter::pixelPatches() {
    QFETCH(QRegion, areas);
    QFETCH(int, patches);
    const QList<PixelPatches::Patch> found = PixelPatches::patches(areas);
    // A row with -1 leaves out the exact number and relies on the limits checked from here on.
    if (patches >= 0)
        QCOMPARE(found.size(), patches);
    // Beyond MaxPatches only as many as the memory bound asks: halving the longer side, at
    // most twice the pixels over the bound.
    const QRect all = areas.boundingRect();
    // The division rounds down, so for a small region the second value is 0 or little more and
    // MaxPatches is the limit that applies.
    QVERIFY(found.size() <=
            std::max<qint64>(PixelPatches::MaxPatches, 2 * qint64(all.width()) * all.height() /
                                                           PixelPatches::MaxPatchPixels));
    QRegion covered;
    for (const PixelPatches::Patch& patch : found) {
        // Each corner has to lie on the alignment, so that a pattern repeating at that distance
        // continues from one patch to the next without a shift.
        QCOMPARE(patch.bounds.left() % PixelPatches::PatternAlignment, 0);
        QCOMPARE(patch.bounds.top() % PixelPatches::PatternAlignment, 0);
        QVERIFY(patch.bounds.contains(patch.areas.boundingRect()));
        // Within the memory a patch may hold, its corner moved to the alignment.
        const int slack = PixelPatches::PatternAlignment;
        // Moving a corner out to the alignment adds less than one alignment step to a side. Taking
        // a whole step off both sides therefore allows for it without knowing how far the corner
        // moved.
        QVERIFY2(qint64(patch.bounds.width() - slack) * (patch.bounds.height() - slack) <=
                     PixelPatches::MaxPatchPixels,
                 qPrintable(u"%1 x %2"_qs.arg(patch.bounds.width()).arg(patch.bounds.height())));
        // Checked before the patch is added to the union. An area in two patches would be drawn
        // twice, which the comparison with the whole region at the end could not show. The bounds
        // of two patches may overlap; only their areas may not.
        QVERIFY(!covered.intersects(patch.areas));
        covered += patch.areas;
        // The pieces cover the patch's areas, without overlapping, within its bounds.
        QRegion pieces;
        const QList<QRect> cut = PixelPatches::pieces(patch.areas);
        // The cut may be coarser than the areas: pieces can cover pixels outside them, as long as
        // they stay within the bounds. That leaves room to keep the number of pieces under its
        // limit.
        QVERIFY(cut.size() <= PixelPatches::MaxPieces);
        for (const QRect& piece : cut) {
            QVERIFY(patch.bounds.contains(piece));
            QVERIFY(!pieces.intersects(piece));
            pieces += piece;
        }
        // Subtracted in this direction only, so that a missing pixel fails and an extra one does
        // not.
        QVERIFY((patch.areas - pieces).isEmpty());
    }
    // Together with the check for overlaps in the loop, this means that each pixel of the region
    // belongs to exactly one patch.
    QCOMPARE(covered, areas);
}

void TestMetafileConverter::sizes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("expected");
    // The fixture is 60 x 40 at 96 dpi.
    QTest::newRow("natural") << QStringList() << QSize(60, 40);
    // 150 / 60 = 2.5, and 40 * 2.5 = 100. In the next row 20 is half of 40, which makes the width
    // 30.
    QTest::newRow("width keeps the proportions")
        << QStringList{u"--width"_qs, u"150"_qs} << QSize(150, 100);
    QTest::newRow("height keeps the proportions")
        << QStringList{u"--height"_qs, u"20"_qs} << QSize(30, 20);
    // With both given, the proportions are not kept and the picture is stretched to 10 x 90.
    QTest::newRow("both") << QStringList{u"--width"_qs, u"10"_qs, u"--height"_qs, u"90"_qs}
                          << QSize(10, 90);
    // Twice the 96 dpi of the fixture doubles both sides.
    QTest::newRow("dpi") << QStringList{u"--dpi"_qs, u"192"_qs} << QSize(120, 80);
}

void TestMetafileConverter::sizes() {
    QFETCH(QStringList, options);
    QFETCH(QSize, expected);
    const QString input =
        MetafileFixtures::write(m_dir, u"sized.emf"_qs, MetafileFixtures::emfShapes());
    const QString output = m_dir.filePath(u"sized.png"_qs);
    const Run r = run(options + QStringList{input, output});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The tool reports the natural size of the metafile, not the size of the PNG, so the line is
    // the same in each row.
    QCOMPARE(r.out, u"60 x 40\n"_qs);
    QCOMPARE(QImage(output).size(), expected);
}

void TestMetafileConverter::largePngIsDrawnInBands() {
    // Tall enough for several bands, with shapes across the bands' edges: an outlined ellipse, a
    // hatched rectangle on an opaque background, a thick diagonal and a rectangle ending on an
    // edge.
    const QSize size(4000, 16000);
    // The shapes are placed by the number of rows in a band, so they keep crossing the edges if
    // that number changes. The check after it makes sure that there are at least three edges to
    // cross.
    const int rows = MetafileConverter::bandRows(size);
    QVERIFY2(rows * 3 < size.height(), qPrintable(u"bands of %1 rows"_qs.arg(rows)));
    EmfBuilder emf;
    // Colours have red in the lowest byte, so 0xff0000 is blue. Each create record starts with a
    // handle, and record 37 selects the object by it; the order matters, because a shape uses the
    // pen and brush selected when it is drawn.
    emf.record(38, {1, 0, 3, 0, 0xff0000}); // CREATEPEN: solid blue, 3 wide
    emf.record(37, {1});
    emf.record(39, {2, 0, 0x00c000, 0}); // CREATEBRUSHINDIRECT: solid green
    emf.record(37, {2});
    // From 700 rows above the first edge to 500 below it, so that both the fill and the outline
    // run across.
    emf.record(42, {200, rows - 700, 3800, rows + 500}); // ELLIPSE
    emf.record(18, {2});                                 // SETBKMODE: opaque
    emf.record(25, {0x80ffff});                          // SETBKCOLOR
    emf.record(39, {3, 2, 0x0000c0, 5});                 // CREATEBRUSHINDIRECT: cross hatch
    emf.record(37, {3});
    // Spans the second edge. The hatch shows whether its pattern goes on where the band before
    // stopped, and the opaque background fills the gaps between the lines.
    emf.record(43, {100, 2 * rows - 1000, 3900, 2 * rows + 999}); // RECTANGLE
    emf.record(38, {4, 0, 9, 0, 0x000000});                       // CREATEPEN: black, 9 wide
    emf.record(37, {4});
    emf.record(27, {0, 3 * rows - 1500});    // MOVETOEX
    emf.record(54, {4000, 3 * rows + 1500}); // LINETO
    emf.record(37, {qint32(0x80000008)});    // SELECTOBJECT: the null pen
    emf.record(37, {2});
    // In GDI a rectangle without a pen comes out one pixel smaller each way, so a bottom of 3 *
    // rows + 1 ends the fill at 3 * rows, just on the third edge. A band that took one row too
    // many or too few would show here.
    emf.record(43, {2500, 2 * rows + 1500, 3500, 3 * rows + 1}); // RECTANGLE
    const QString input =
        MetafileFixtures::write(m_dir, u"tall.emf"_qs, emf.build(size.width(), size.height()));
    const QString output = m_dir.filePath(u"tall.png"_qs);
    QCOMPARE(MetafileConverter::convertFile(input, output, {}).natural, size);

    // The picture takes 4000 * 16000 * 4 bytes, 256 million. The limit is one setting for the
    // whole process, so it is lifted with 0 for this read and then put back for the tests that
    // follow.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    QImageReader reader(output);
    const QImage written = reader.read();
    QImageReader::setAllocationLimit(limit);
    QVERIFY2(!written.isNull(), qPrintable(reader.errorString()));
    // 96 / 0.0254 is 3779.5, which rounds to 3780 dots per metre.
    QCOMPARE(written.dotsPerMeterX(), 3780); // 96 dpi
    QCOMPARE(written.dotsPerMeterY(), 3780);
    QFile file(input);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected picture comes from one call that draws the whole size at once, on a transparent
    // background. Both pictures are brought to the same 32-bit format, because the one read from
    // the PNG may have another and the bytes could not be compared.
    const QImage whole =
        MetafileImage::render(MetafileDocument::fromDevice(file),
                              {size, {}, {}, MetafileImage::Background::Transparent})
            .convertToFormat(QImage::Format_ARGB32);
    const QImage banded = written.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(banded.size(), whole.size());
    // The rows must be equal byte for byte, with no tolerance as for the vector formats. Only the
    // pixels are compared, 4000 * 4 bytes a row, and the first differing row is named, which tells
    // how near it is to an edge.
    for (int y = 0; y < size.height(); ++y)
        if (std::memcmp(banded.constScanLine(y), whole.constScanLine(y), size.width() * 4) != 0)
            QFAIL(qPrintable(u"row %1 differs from the image drawn whole"_qs.arg(y)));
}

void TestMetafileConverter::severalInputs() {
    // The folder and its parent are made.
    const QString out = m_dir.filePath(u"several/pdf"_qs);
    const QString emf =
        MetafileFixtures::write(m_dir, u"first.emf"_qs, MetafileFixtures::emfShapes());
    // Placed between two good files, so that the test shows both that the conversion goes on after
    // a failure and that the failure is not forgotten in the status.
    const QString bad = MetafileFixtures::write(m_dir, u"broken.emf"_qs, QByteArray("no metafile"));
    const QString wmf =
        MetafileFixtures::write(m_dir, u"second.wmf"_qs, MetafileFixtures::wmfShapes());
    const Run r = run({u"--output-dir"_qs, out, u"--format"_qs, u"pdf"_qs, emf, bad, wmf});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"metafile-render: "_qs + bad), qPrintable(r.err));
    // One message line for the one broken file; the two good ones add nothing to the error stream.
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(QFile::exists(out + u"/first.pdf"_qs));
    QVERIFY(QFile::exists(out + u"/second.pdf"_qs));
    QVERIFY(!QFile::exists(out + u"/broken.pdf"_qs));
}

void TestMetafileConverter::batchIsAsFilesOneByOne_data() {
    QTest::addColumn<QString>("format");
    for (const QString& format : {u"svg"_qs, u"pdf"_qs, u"png"_qs})
        QTest::newRow(qPrintable(format)) << format;
}

void TestMetafileConverter::batchIsAsFilesOneByOne() {
    // More files than are converted at once, pixel patches and text among them and a broken
    // one between: each output is what the file alone gives, and the messages keep the order.
    QFETCH(QString, format);
    // A folder for each row, so that the inputs of one format and their outputs do not mix with
    // another's.
    const QTemporaryDir dir;
    QStringList inputs;
    QString expectedOut;
    for (int round = 0; round < 2; ++round) {
        for (const MetafileFixture& fixture : MetafileFixtures::all()) {
            // The round and the position make the base names differ. Outputs are named after the
            // base name, and two fixtures of the same name would overwrite each other's file in
            // the batch folder.
            const QString name = u"%1-%2.%3"_qs.arg(round).arg(inputs.size()).arg(fixture.suffix);
            inputs.append(MetafileFixtures::write(dir, name, fixture.bytes));
            // In a batch each line of the output begins with the path of its input, unlike the
            // bare size printed for a single file. The text is built in the order of the inputs
            // and compared whole, so lines printed as conversions finish would fail.
            expectedOut += u"%1: %2 x %3\n"_qs.arg(inputs.last())
                               .arg(fixture.natural.width())
                               .arg(fixture.natural.height());
        }
        const QByteArray text = emfText(u"DejaVu Sans"_qs, u"Batch %1"_qs.arg(round));
        inputs.append(MetafileFixtures::write(dir, u"text%1.emf"_qs.arg(round), text));
        const QSize natural = MetafileDocument(text).naturalSize();
        expectedOut +=
            u"%1: %2 x %3\n"_qs.arg(inputs.last()).arg(natural.width()).arg(natural.height());
        // Added after the first round only, so good files stand on both sides of it. It gets no
        // line in the expected output, as the broken file appears on the error stream.
        if (round == 0)
            inputs.append(MetafileFixtures::write(dir, u"broken.emf"_qs, QByteArray("no")));
    }
    const QString batchDir = dir.filePath(u"batch"_qs);
    const Run r = run(QStringList{u"--output-dir"_qs, batchDir, u"--format"_qs, format} + inputs);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, expectedOut);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.startsWith(u"metafile-render: "_qs + dir.filePath(u"broken.emf"_qs)),
             qPrintable(r.err));
    for (const QString& input : inputs) {
        const QString name = QFileInfo(input).completeBaseName() + u'.' + format;
        // The broken input has no output to compare.
        if (name.startsWith(u"broken"_qs))
            continue;
        // The same file is written anew for each input and read before the next run overwrites it.
        const QString alone = dir.filePath(u"alone."_qs + format);
        const Run one = run({input, alone});
        QVERIFY2(one.status == 0, qPrintable(one.err));
        QFile a(alone), b(batchDir + u'/' + name);
        QVERIFY(a.open(QIODevice::ReadOnly));
        QVERIFY2(b.open(QIODevice::ReadOnly), qPrintable(name));
        QByteArray x = a.readAll(), y = b.readAll();
        // A PDF says when it was made.
        static const QRegularExpression made(u"/CreationDate \\([^)]*\\)"_qs);
        // Two runs may fall in different seconds, so the date is taken out of both files. Going
        // through Latin-1 and back keeps all other bytes as they are.
        if (format == u"pdf") {
            x = QString::fromLatin1(x).remove(made).toLatin1();
            y = QString::fromLatin1(y).remove(made).toLatin1();
        }
        QVERIFY2(x == y, qPrintable(name + u" differs from the file converted alone"_qs));
    }
}

void TestMetafileConverter::memoryBudget() {
    MemoryBudget budget(100);
    {
        // More than the budget takes all of it, and is given back whole.
        MemoryBudget::Reservation all = budget.reserve(1000);
        // Asking for 1000 of 100 takes 100, so nothing is left and the next request has to wait.
        // If the holder later gave back the 1000 it asked for, the last comparison would not find
        // 100.
        QCOMPARE(budget.available(), 0);
        // One waiting for memory has it once the holder gives it back.
        auto waiting = std::async(std::launch::async, [&] { return budget.reserve(60); });
        // Moving hands the memory on without freeing it. Whether the other thread has already
        // asked by now makes no difference: nothing is available until the new holder lets go.
        MemoryBudget::Reservation moved = std::move(all);
        QCOMPARE(budget.available(), 0);
        // Assigning an empty reservation gives back what the old one held, and this is what lets
        // the waiting thread go on. The reservation moved from is still in scope and must not give
        // the same memory back again.
        moved = MemoryBudget::Reservation();
        QVERIFY2(waiting.wait_for(std::chrono::seconds(60)) == std::future_status::ready,
                 "the waiting reservation was not granted");
        // The 60 now belong to this object, which leaves 100 - 60 = 40. It is destroyed at the end
        // of the block, before the budget is looked at for the last time.
        const MemoryBudget::Reservation taken = waiting.get();
        QCOMPARE(budget.available(), 40);
    }
    QCOMPARE(budget.available(), 100);
}

void TestMetafileConverter::outputFolderThatCannotBeMade() {
    const QString input =
        MetafileFixtures::write(m_dir, u"lone.emf"_qs, MetafileFixtures::emfShapes());
    // A folder cannot be made below a plain file, whatever the rights of the user who runs the
    // test, so this fails in the same way for root.
    const QString file = MetafileFixtures::write(m_dir, u"taken"_qs, QByteArray("a file"));
    const Run r = run({u"--output-dir"_qs, file + u"/out"_qs, input});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"cannot create the folder"_qs), qPrintable(r.err));
    // No size is printed, so the tool gave up before reporting a conversion.
    QVERIFY(r.out.isEmpty());
}

void TestMetafileConverter::badArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown output kind") << QStringList{u"a.emf"_qs, u"a.gif"_qs};
    QTest::newRow("negative width")
        << QStringList{u"--width"_qs, u"-3"_qs, u"a.emf"_qs, u"a.png"_qs};
    QTest::newRow("dpi zero") << QStringList{u"--dpi"_qs, u"0"_qs, u"a.emf"_qs, u"a.png"_qs};
    // The width comes once as an option and once among the sizes that may follow the two files.
    QTest::newRow("size twice") << QStringList{u"--width"_qs, u"3"_qs, u"a.emf"_qs,
                                               u"a.png"_qs,   u"3"_qs, u"4"_qs};
    QTest::newRow("beyond the limits")
        << QStringList{u"a.emf"_qs, u"a.png"_qs, u"20000"_qs, u"5"_qs};
    QTest::newRow("format without folder")
        << QStringList{u"--format"_qs, u"svg"_qs, u"a.emf"_qs, u"a.png"_qs};
    QTest::newRow("unknown format")
        << QStringList{u"--output-dir"_qs, u"."_qs, u"--format"_qs, u"gif"_qs, u"a.emf"_qs};
}

void TestMetafileConverter::badArguments() {
    QFETCH(QStringList, arguments);
    const Run r = run(arguments);
    // Status 2 stands for a wrong call and 1 for a file that failed. The test does not write the
    // files named in the rows, so a tool that went on to read them would not get this far with the
    // right message.
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(u"usage: metafile-render"_qs));
}

void TestMetafileConverter::leavesNothingInTheTemporaryFolder() {
    // Run as thumbnail services and scripts under a sandbox run it: no runtime directory.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this variable Qt falls back to a runtime folder that it makes below the temporary
    // one. TMPDIR points at a new, empty folder, so that whatever the run leaves there can be
    // seen.
    environment.remove(u"XDG_RUNTIME_DIR"_qs);
    environment.insert(u"TMPDIR"_qs, temp.path());
    const QString input =
        MetafileFixtures::write(m_dir, u"text.emf"_qs, MetafileFixtures::emfShapes());
    // The output goes to the shared folder and not to the one being watched, which has to stay
    // empty.
    const Run r = run({input, m_dir.filePath(u"text.svg"_qs)}, environment);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Hidden entries are listed as well, since a leftover may have a name that starts with a dot.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestMetafileConverter::svgFilter_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected"); // empty: refused as no XML
    QTest::addColumn<int>("leftOut");
    QTest::newRow("text as it is") << "<t>a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\t\r\n</t>"_qba
                                   << "<t>a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\t\r\n</t>"_qba << 0;
    // The literal is split because a hexadecimal escape takes all the digits that follow: written
    // in one piece, the b would become part of the number. 0x7f is kept, as XML 1.0 allows it, and
    // the other two control characters are counted.
    QTest::newRow("control characters") << "<t>a\x01"
                                           "b\x1f\x7f</t>"_qba
                                        << "<t>ab\x7f</t>"_qba << 2;
    // U+FFFE, U+FFFF, a lone surrogate half, a byte no character starts with.
    QTest::newRow("no characters") << "<t>\xef\xbf\xbe\xef\xbf\xbf\xed\xa0\x80\xffx</t>"_qba
                                   << "<t>x</t>"_qba << 4;
    // The quote inside the name is not the end of the value. The filter has to find the quote that
    // the next attribute follows and escape the markup before it, while the control character is
    // dropped and counted as elsewhere.
    QTest::newRow("a font name with markup")
        << "<g font-family=\"a\"b<&c\x02\" font-size=\"9\"><t/></g>"_qba
        << "<g font-family=\"a&quot;b&lt;&amp;c\" font-size=\"9\"><t/></g>"_qba << 1;
    QTest::newRow("cut short") << "<t><u>"_qba << QByteArray() << 0;
    // Two bytes of a character that needs three. They can be judged only when no more bytes come,
    // and they count as one character left out, not as two.
    QTest::newRow("a character cut short at the end") << "<t/>\xe2\x82"_qba
                                                      << "<t/>"_qba << 1;
}

void TestMetafileConverter::svgFilter() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QFETCH(int, leftOut);
    // At once and a byte at a time: a character or a font name may come in pieces.
    for (const qsizetype piece : {written.size(), qsizetype(1)}) {
        QByteArray out;
        QBuffer buffer(&out);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // A new filter for each way of feeding it, since it keeps a beginning of a character or a
        // name from one write to the next.
        SvgOutputFilter filter(buffer);
        // The filter has to report all the bytes it was given as written, also when it drops some
        // or holds them back; a smaller number would look like a failed write to the caller. At
        // the end mid() returns what is left, hence the minimum.
        for (qsizetype at = 0; at < written.size(); at += piece)
            QCOMPARE(filter.write(written.mid(at, piece)), std::min(piece, written.size() - at));
        if (expected.isEmpty()) {
            // Broken markup is reported when the filter is finished. The count is not looked at
            // for such a row.
            QVERIFY_THROWS_EXCEPTION(QuilloError, filter.finish());
            continue;
        }
        // Has to come before the output and the count are read, because bytes held back are
        // settled here.
        filter.finish();
        QCOMPARE(out, expected);
        QCOMPARE(filter.leftOut(), leftOut);
    }
}

void TestMetafileConverter::svgMarkupBeforeRootEnd_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected"); // empty: refused
    const QByteArray body = "<t>" + QByteArray(1000, 'a') + "</t>";
    QTest::newRow("after all Qt wrote") << "<svg>" + body + "</svg>\n"
                                        << "<svg>" + body + "<image/></svg>\n";
    QTest::newRow("no end tag") << "<svg>" + body << QByteArray();
    QTest::newRow("more after the end tag") << "<svg>" + body + "</svg><x/>" << QByteArray();
}

void TestMetafileConverter::svgMarkupBeforeRootEnd() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // Pieces of 7 cut the end tag in two: 5 + 1007 = 1012 bytes come before it, and 1012 is 4 more
    // than a multiple of 7, so one piece ends with "</s" and the next starts with "vg>".
    for (const qsizetype piece : {written.size(), qsizetype(7)}) {
        QByteArray out;
        QBuffer buffer(&out);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        SvgOutputFilter filter(buffer);
        for (qsizetype at = 0; at < written.size(); at += piece)
            filter.write(written.mid(at, piece));
        if (expected.isEmpty()) {
            // The end of the root must be known to be the last thing written. Without an end tag,
            // or with an element after it, there is no right place for more markup.
            QVERIFY_THROWS_EXCEPTION(QuilloError, filter.beforeRootEnd());
            continue;
        }
        // The markup is written once the document is complete, yet it lands in front of the end
        // tag, which the filter therefore has to hold back until finish().
        filter.beforeRootEnd().write("<image/>");
        filter.finish();
        QCOMPARE(out, expected);
    }
}

void TestMetafileConverter::svgTextHoldsOnlyXmlCharacters() {
    // Text and a font name as a hostile file has them: characters XML cannot carry, and
    // markup.
    const QString text = u"A\u0003B\u0005C\uFFFEd"_qs + QChar(0xD800) + u"e<&>"_qs;
    const QString input =
        MetafileFixtures::write(m_dir, u"controls.emf"_qs, emfText(u"Odd\"<&Face\u0001"_qs, text));
    const QString svg = m_dir.filePath(u"controls.svg"_qs);
    const Run r = run({input, svg});
    QCOMPARE(r.status, 0);
    // Three in the text (Qt writes the half of a surrogate pair as U+FFFD) and one in the font
    // name, however often it is written.
    QCOMPARE(r.err,
             u"metafile-render: %1: left out 4 characters that SVG cannot hold\n"_qs.arg(input));
    QCOMPARE(xmlErrorIn(svg), QString());
    // What XML can carry is all there.
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList texts, families;
    // readNextStartElement() also returns false at an end tag, so the second condition keeps the
    // loop going until the document ends, and the check inside skips those stops.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        if (xml.attributes().hasAttribute(u"font-family"_qs))
            families << xml.attributes().value(u"font-family"_qs).toString();
        // Reading the text moves the reader on to the end tag, so the attributes have to be taken
        // first.
        if (xml.name() == u"text")
            texts << xml.readElementText();
    }
    // The text may be spread over several elements; joined, it has to be the input without the
    // characters left out, with the markup read back as plain characters.
    QCOMPARE(texts.join(QString()), u"ABCd\uFFFDe<&>"_qs);
    QVERIFY2(families.contains(u"Odd\"<&Face"_qs), qPrintable(families.join(u", "_qs)));

    // The PNG of it says nothing.
    const Run png = run({input, m_dir.filePath(u"controls.png"_qs)});
    QCOMPARE(png.status, 0);
    // Pixels can show whatever the text holds, so there is nothing to leave out and no message.
    QCOMPARE(png.err, QString());
}

namespace {

// A text and a group as Qt's SVG writer writes them.
QByteArray svgText(const char* x, const char* y, const char* characters,
                   const char* family = "Liberation Sans") {
    // The x is passed as text, so that the expected output can hold a whole list of places, such
    // as "0 7 14.5 21", in the same form as a single one.
    return "<text fill=\"#000000\" fill-opacity=\"1\" stroke=\"none\" xml:space=\"preserve\" x=\""_qba +
           x + "\" y=\"" + y + "\" font-family=\"" + family +
           "\" font-size=\"20\" font-weight=\"400\" font-style=\"normal\" \n >" + characters +
           "</text>\n";
}
QByteArray svgGroup(const char* transform) {
    return "<g fill=\"none\" stroke=\"#000000\" transform=\""_qba + transform +
           "\"\nfont-family=\"Liberation Sans\" font-size=\"20\" \n>\n";
}
// Closes a group and opens the next, with the same transform or another. The rows use this to tell
// a change of group that means nothing from one that matters.
QByteArray svgRegroup(const char* transform) {
    return "</g>\n\n"_qba + svgGroup(transform);
}

} // namespace

void TestMetafileConverter::svgJoiner_data() {
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray g = svgGroup("matrix(1,0,0,1,0,0)");
    const QByteArray same = svgRegroup("matrix(1,0,0,1,0,0)");
    // The first three characters are separated by a group closed and opened again with the same
    // transform, the last one is not. Both kinds are joined, and the groups between them go away.
    QTest::newRow("characters on one line")
        << g + svgText("0", "9", "W") + same + svgText("7", "9", "o") + same +
               svgText("14.5", "9", "r") + svgText("21", "9", "d") + "</g>\n"
        << g + svgText("0 7 14.5 21", "9", "Word") + "</g>\n";
    // One x belongs to one character, not to one byte: the entity takes five bytes and the wide
    // character three, yet the list has two places.
    QTest::newRow("escaped and wide characters")
        << g + svgText("0", "9", "&amp;") + same + svgText("7", "9", "\xea\xb0\x80") + "</g>\n"
        << g + svgText("0 7", "9", "&amp;\xea\xb0\x80") + "</g>\n";
    // Nothing that would look different is joined.
    const QByteArray otherLine = g + svgText("0", "9", "a") + svgText("7", "10", "b");
    // From here on the output has to equal the input byte for byte. These inputs leave their last
    // group open, so the joiner is also expected to pass on markup that is not complete.
    QTest::newRow("another line") << otherLine << otherLine;
    const QByteArray otherFace = g + svgText("0", "9", "a") + svgText("7", "9", "b", "Other");
    QTest::newRow("another face") << otherFace << otherFace;
    const QByteArray otherGroup =
        g + svgText("0", "9", "a") + svgRegroup("matrix(2,0,0,2,0,0)") + svgText("7", "9", "b");
    QTest::newRow("another group") << otherGroup << otherGroup;
    const QByteArray between =
        g + svgText("0", "9", "a") + "<path d=\"M0,0 L1,1\"/>\n" + svgText("7", "9", "b");
    QTest::newRow("a shape between") << between << between;
    const QByteArray word = g + svgText("0", "9", "ab") + svgText("14", "9", "c");
    // The first text has two characters and one x. The place of its second character is not
    // written anywhere, so a list of places for all three cannot be made.
    QTest::newRow("a word of its own") << word << word;
    // The XML filter leaves these out, which would shift the x of every character after them.
    const QByteArray control =
        g + svgText("0", "9", "a") + svgText("7", "9", "\x01") + svgText("14", "9", "\xef\xbf\xbe");
    QTest::newRow("characters XML cannot carry") << control << control;
    // The joiner may not drop the closed and reopened group before it has seen a text to join.
    // When none comes, what it held back has to be written after all.
    QTest::newRow("a group closed and opened again, and then nothing to join")
        << g + svgText("0", "9", "a") + same + "</g>\n"
        << g + svgText("0", "9", "a") + same + "</g>\n";
}

void TestMetafileConverter::svgJoiner() {
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // At once and a byte at a time: the writer's pieces come as its stream fills.
    for (const qsizetype piece : {written.size(), qsizetype(1)}) {
        QByteArray out;
        QBuffer buffer(&out);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        SvgTextJoiner joiner(buffer);
        for (qsizetype at = 0; at < written.size(); at += piece)
            QCOMPARE(joiner.write(written.mid(at, piece)), std::min(piece, written.size() - at));
        // Finished before the output is compared, because a text at the end is held back for as
        // long as another one might be joined to it.
        QVERIFY(joiner.finish());
        QCOMPARE(out, expected);
    }
}

void TestMetafileConverter::spacedTextStaysOneText() {
    // A record that places each of its characters: the SVG holds the words as one text, each
    // character at the record's place for it; the PDF's text reads as the words.
    const QString words = u"Quillo paints"_qs;
    const QString input =
        MetafileFixtures::write(m_dir, u"spaced.emf"_qs, emfText(u"Liberation Mono"_qs, words, 13));
    const QString svg = m_dir.filePath(u"spaced.svg"_qs), pdf = m_dir.filePath(u"spaced.pdf"_qs);
    for (const QString& output : {svg, pdf})
        QCOMPARE(run({input, output}).status, 0);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList texts, xs;
    while (!xml.atEnd()) {
        // The x is taken before the text is read, for the reader then stands at the end tag. Both
        // lists grow together, so one text found means that there is a first x to look at below.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text") {
            xs << xml.attributes().value(u"x"_qs).toString();
            texts << xml.readElementText();
        }
    }
    QCOMPARE(texts, QStringList{words});
    const QStringList positions = xs.first().split(u' ');
    QCOMPARE(positions.size(), words.size());
    // Only the distances are compared, so the place where the line begins does not matter. The
    // advances of the record are 13 each, and the SVG is written at the natural size, so the steps
    // have to be 13 as well.
    for (qsizetype i = 1; i < positions.size(); ++i)
        QCOMPARE(positions[i].toDouble() - positions[i - 1].toDouble(), 13.0);

    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
        QFAIL("pdftotext is missing (package poppler-utils)");
    QProcess extract;
    // The dash sends the text to the standard output. The program ends its lines and pages with
    // white space, which is trimmed before the comparison.
    extract.start(u"pdftotext"_qs, {pdf, u"-"_qs});
    QVERIFY(extract.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(extract.readAllStandardOutput()).trimmed(), words);
}

void TestMetafileConverter::corpusSvgIsXml_data() {
    QTest::addColumn<QString>("input");
    // The variable of the environment wins over the folder set when the test was built.
    const QString corpus = qEnvironmentVariableIsSet("QUILLO_METAFILE_CORPUS")
                               ? qEnvironmentVariable("QUILLO_METAFILE_CORPUS")
                               : QStringLiteral(QUILLO_METAFILE_CORPUS);
    const QFileInfoList inputs =
        QDir(corpus).entryInfoList({u"*.emf"_qs, u"*.wmf"_qs}, QDir::Files, QDir::Name);
    if (inputs.isEmpty()) {
        // On a build server a missing corpus is a failure, so that the check cannot drop out
        // unnoticed; on other machines the test is skipped.
        if (qEnvironmentVariable("CI") == u"true")
            QFAIL(qPrintable(u"no metafile corpus in "_qs + corpus));
        QSKIP("no metafile corpus");
    }
    for (const QFileInfo& input : inputs)
        QTest::newRow(qPrintable(input.fileName())) << input.filePath();
}

void TestMetafileConverter::corpusSvgIsXml() {
    // The converter's own code in this process: the tool's start, a hundred times, would
    // cost more than the conversions.
    QFETCH(QString, input);
    const QString svg = m_dir.filePath(u"corpus.svg"_qs);
    try {
        // The output is the same file in each row. After an exception the test returns without
        // reading it, so a file from the row before is not checked in place of this one.
        MetafileConverter::convertFile(input, svg, {256, std::nullopt, 96});
    } catch (const QuilloError& error) {
        // Only a file that cannot be read may be refused.
        QVERIFY2(!error.message().contains(u"Cannot write"_qs), qPrintable(error.message()));
        return;
    }
    const QString error = xmlErrorIn(svg);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Some tests draw in this process, text included, and Qt needs a GUI application object for its
// fonts; a main function without one would not do here.
QTEST_MAIN(TestMetafileConverter)
#include "tst_metafileconverter.moc"
