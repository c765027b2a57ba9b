// SPDX-License-Identifier: GPL-3.0-or-later
// Device state that records can make huge or deep: dashed and widened paths, clip regions
// combined again and again, saved states. Each plays within what its output can show, and what
// shows is drawn as before.

#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileRendering.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <sys/resource.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

enum : qint32 {
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_RECTANGLE = 43,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_FILLPATH = 62,
    EMR_WIDENPATH = 66,
    EMR_POLYLINE = 4,
    EMR_EXTCREATEPEN = 95,
    RGN_XOR = 3,
    RGN_COPY = 5,
    BLACK_BRUSH = qint32(0x80000004),
    NULL_PEN = qint32(0x80000008),
};

// A geometric pen of user-style dashes with flat ends, selected as object 1.
void selectDashedPen(EmfBuilder& emf, qint32 width, std::initializer_list<qint32> dashes) {
    constexpr qint32 PS_GEOMETRIC_USERSTYLE_FLAT = 0x10207;
    QByteArray entries;
    for (qint32 d : dashes)
        EmfBuilder::put32(entries, quint32(d));
    // ihPen, no bitmap, then the pen: style, width, solid black brush, its entries.
    emf.record(EMR_EXTCREATEPEN,
               {1, 0, 0, 0, 0, PS_GEOMETRIC_USERSTYLE_FLAT, width, 0, 0, 0, qint32(dashes.size())},
               entries);
    emf.record(EMR_SELECTOBJECT, {1});
}

// RGNDATA of the rectangles (left, top, right, bottom).
QByteArray regionData(const QList<QRect>& rects) {
    QByteArray data;
    for (quint32 v : {32u, 1u, quint32(rects.size()), quint32(rects.size() * 16), 0u, 0u, 0u, 0u})
        EmfBuilder::put32(data, v);
    for (const QRect& r : rects)
        for (int v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1})
            EmfBuilder::put32(data, quint32(v));
    return data;
}

void selectClip(EmfBuilder& emf, const QList<QRect>& rects, qint32 mode) {
    const QByteArray data = regionData(rects);
    emf.record(EMR_EXTSELECTCLIPRGN, {qint32(data.size()), mode}, data);
}

// count one-pixel rows (or columns) two pixels apart, each length long.
QList<QRect> stripes(int count, int length, bool rows) {
    QList<QRect> out;
    for (int i = 0; i < count; ++i)
        out.append(rows ? QRect(0, 2 * i, length, 1) : QRect(2 * i, 0, 1, length));
    return out;
}

QString at(int x, int y) {
    return QStringLiteral("at %1,%2").arg(x).arg(y);
}

} // namespace

class TestGdiStateLimits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void visibleDashesOfWidenedPaths_data();
    void visibleDashesOfWidenedPaths();
    void clipCombinationsKeepWhatShows();
    void savedComplexClipsRestore();
    void objectsFillTheLowestFreeSlot();
    void hostileFilesPlay_data();
    void hostileFilesPlay();
};

void TestGdiStateLimits::initTestCase() {
    // A picture that slips past its limits takes gigabytes; under a cap it fails here at once
    // instead of taking the machine with it. The address sanitizer reserves far more than any
    // cap.
    if (!AddressSanitizer) {
        const rlimit cap{rlim_t(2) << 30, rlim_t(2) << 30};
        QCOMPARE(setrlimit(RLIMIT_AS, &cap), 0);
    }
}

void TestGdiStateLimits::visibleDashesOfWidenedPaths_data() {
    QTest::addColumn<qint32>("from");
    QTest::addColumn<qint32>("to");
    // A line that fits the picture is dashed as Qt dashes it; one that reaches ten million
    // pixels beyond it on both sides (a multiple of the pattern, so the phase is the same) shows
    // the same dashes, computed only where they show.
    QTest::newRow("line within the picture") << 0 << 40;
    QTest::newRow("line far beyond the picture") << -10000000 << 10000000;
}

void TestGdiStateLimits::visibleDashesOfWidenedPaths() {
    QFETCH(qint32, from);
    QFETCH(qint32, to);
    EmfBuilder emf;
    selectDashedPen(emf, 2, {4, 4}); // dashes of 4 pixels, gaps of 4
    emf.record(EMR_SELECTOBJECT, {BLACK_BRUSH});
    emf.record(EMR_BEGINPATH, {});
    emf.record(EMR_POLYLINE, {0, 0, 0, 0, 2, from, 8, to, 8});
    emf.record(EMR_ENDPATH, {});
    emf.record(EMR_WIDENPATH, {});
    emf.record(EMR_FILLPATH, {0, 0, 0, 0});
    const QImage image = render(MetafileDocument(emf.build(32, 16)), QSize(32, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool dash = (y == 7 || y == 8) && x % 8 < 4;
            QVERIFY2(image.pixel(x, y) == (dash ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
                     qPrintable(at(x, y)));
        }
}

void TestGdiStateLimits::clipCombinationsKeepWhatShows() {
    // Rows XOR columns reaching far beyond the picture: a grid of a quarter of a million
    // rectangles, of which only what lies over the 32 x 32 output can show.
    EmfBuilder emf;
    selectClip(emf, stripes(500, 100000, true), RGN_COPY);
    selectClip(emf, stripes(500, 100000, false), RGN_XOR);
    emf.record(EMR_SELECTOBJECT, {BLACK_BRUSH});
    emf.record(EMR_SELECTOBJECT, {NULL_PEN});
    emf.record(EMR_RECTANGLE, {0, 0, 33, 33});
    const QImage image = render(MetafileDocument(emf.build(32, 32)), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool clipped = (y % 2 == 0) != (x % 2 == 0);
            QVERIFY2(image.pixel(x, y) == (clipped ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
                     qPrintable(at(x, y)));
        }
}

void TestGdiStateLimits::savedComplexClipsRestore() {
    // Each saved state may hold a clip of its own: a file that saves a clip of twenty thousand
    // rectangles again and again, changing it each time, keeps only as many as fit the saved
    // states' share (the hostile files below do it a thousand times with larger clips); the
    // first saved state still comes back.
    EmfBuilder emf;
    selectClip(emf, stripes(100, 200, true), RGN_COPY);
    selectClip(emf, stripes(100, 200, false), RGN_XOR);
    for (int i = 0; i < 100; ++i) {
        emf.record(EMR_SAVEDC, {});
        selectClip(emf, {QRect(i, 199, 1, 1)}, RGN_XOR);
    }
    emf.record(EMR_RESTOREDC, {1}); // the first saved state
    emf.record(EMR_SELECTOBJECT, {BLACK_BRUSH});
    emf.record(EMR_SELECTOBJECT, {NULL_PEN});
    emf.record(EMR_RECTANGLE, {0, 0, 201, 201});
    const QImage image = render(MetafileDocument(emf.build(200, 200)), QSize(200, 200));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool clipped = (y % 2 == 0) != (x % 2 == 0);
            QVERIFY2(image.pixel(x, y) == (clipped ? qRgb(0, 0, 0) : qRgb(255, 255, 255)),
                     qPrintable(at(x, y)));
        }
}

void TestGdiStateLimits::objectsFillTheLowestFreeSlot() {
    // WMF objects take the lowest free slot. A file of three million objects (16 bytes each) fills
    // the table and goes on: each is placed without searching the table again.
    constexpr qint16 META_CREATEPENINDIRECT = 0x02FA, META_CREATEBRUSHINDIRECT = 0x02FC,
                     META_DELETEOBJECT = 0x01F0, META_SELECTOBJECT = 0x012D,
                     META_SETWINDOWEXT = 0x020C, META_RECTANGLE = 0x041B;
    WmfBuilder wmf;
    wmf.record(META_SETWINDOWEXT, {20, 20});
    for (int i = 0; i < 3000000; ++i)
        wmf.record(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0}); // PS_NULL
    wmf.record(META_DELETEOBJECT, {7});
    wmf.record(META_CREATEBRUSHINDIRECT, {0, 0x00ff, 0, 0}); // solid red, in slot 7
    wmf.record(META_SELECTOBJECT, {7});
    wmf.record(META_SELECTOBJECT, {8}); // a null pen
    wmf.record(META_RECTANGLE, {20, 20, 0, 0});
    const QImage image = render(MetafileDocument(wmf.build()), QSize(20, 20));
    QCOMPARE(QColor(image.pixel(10, 10)), QColor(Qt::red));
}

void TestGdiStateLimits::hostileFilesPlay_data() {
    QTest::addColumn<QString>("name");
    // Each took gigabytes or minutes for a picture of a few pixels.
    QTest::newRow("widened again and again") << QStringLiteral("path-widened-again-and-again.emf");
    QTest::newRow("widened dashes of a huge circle")
        << QStringLiteral("path-widened-dashes-huge-circle.emf");
    QTest::newRow("clip grid beyond the picture")
        << QStringLiteral("clip-xor-grid-beyond-picture.emf");
    QTest::newRow("saved states of complex clips")
        << QStringLiteral("saved-states-of-complex-clips.emf");
    // Pens and fonts that records make huge, which Qt's dashing and glyph drawing keep to what
    // shows.
    QTest::newRow("dotted pen on a huge ellipse") << QStringLiteral("pen-dotted-huge-ellipse.emf");
    QTest::newRow("dashed pen mapped huge") << QStringLiteral("pen-dashed-mapped-huge.emf");
    QTest::newRow("huge font turned and scaled")
        << QStringLiteral("font-huge-turned-and-scaled.emf");
    QTest::newRow("font stretched wide") << QStringLiteral("font-stretched-wide.emf");
}

void TestGdiStateLimits::hostileFilesPlay() {
    QFETCH(QString, name);
    QFile file(QStringLiteral(QUILLO_HOSTILE_METAFILES "/") + name);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const MetafileDocument document(file.readAll());
    for (const QSize size : {QSize(8, 8), QSize(256, 256), QSize(1024, 1024)})
        QVERIFY(!render(document, size).isNull());
}

QTEST_MAIN(TestGdiStateLimits)
#include "tst_gdistatelimits.moc"
