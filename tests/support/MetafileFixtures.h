// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/MetafileBuilders.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// Small pictures of every kind the image plug-in and the converter read: GDI shapes in EMF and
// WMF (plain and placeable), GDI+ records, a bitmap drawn with a raster operation that reads the
// output, and drawing cut by a clip.
struct MetafileFixture {
    const char* name;
    QString suffix;
    QByteArray bytes;
    QSize natural;
};

namespace MetafileFixtures {

// Shapes over the whole picture: a red rectangle on the left, a blue-outlined green ellipse.
inline QByteArray emfShapes() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0});    // CREATEBRUSHINDIRECT: solid red
    emf.record(37, {1});                    // SELECTOBJECT
    emf.record(37, {qint32(0x80000008)});   // SELECTOBJECT: the null pen
    emf.record(43, {0, 0, 30, 41});         // RECTANGLE
    emf.record(38, {2, 0, 3, 0, 0xff0000}); // CREATEPEN: solid blue, 3 wide
    emf.record(37, {2});
    emf.record(39, {3, 0, 0x00c000, 0}); // green brush
    emf.record(37, {3});
    emf.record(42, {24, 6, 56, 34}); // ELLIPSE
    return emf.build(60, 40);
}

// A window of 80 x 60 with a green rectangle crossed by a black line.
inline QByteArray wmfShapes() {
    WmfBuilder wmf;
    wmf.record(0x020C, {60, 80});          // SETWINDOWEXT: height, width
    wmf.record(0x02FC, {0, 0x6000, 0, 0}); // CREATEBRUSHINDIRECT: solid green (0x006000)
    wmf.record(0x012D, {0});
    wmf.record(0x041B, {50, 70, 10, 10}); // RECTANGLE: bottom, right, top, left
    wmf.record(0x02FA, {0, 2, 0, 0, 0});  // CREATEPENINDIRECT: solid black, 2 wide
    wmf.record(0x012D, {1});
    wmf.record(0x0214, {5, 5});   // MOVETO: y, x
    wmf.record(0x0213, {55, 75}); // LINETO
    return wmf.build();
}

// The same records behind a placeable header that makes them 80 x 60 pixels at 96 dpi.
inline QByteArray placeableWmf() {
    QByteArray header;
    EmfBuilder::put32(header, 0x9AC6CDD7);
    for (quint16 v : {0, 0, 0, 80, 60, 96})
        WmfBuilder::put16(header, v);
    EmfBuilder::put32(header, 0);
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= quint16(quint8(header[i]) | quint8(header[i + 1]) << 8);
    WmfBuilder::put16(header, checksum);
    return header + wmfShapes();
}

// GDI+ records alone: a red and a translucent blue rectangle.
inline QByteArray emfPlusShapes() {
    EmfPlusBuilder plus;
    plus.header(false);
    const auto fill = [&](quint32 argb, std::initializer_list<float> rect) {
        plus.record(0x400A, 0x8000,
                    EmfPlusBuilder::words({argb, 1}) + EmfPlusBuilder::floats(rect));
    };
    fill(0xFFFF0000u, {4, 4, 30, 20});
    fill(0x800000FFu, {20, 10, 26, 16});
    plus.record(EmfPlusBuilder::EndOfFile, 0);
    EmfBuilder emf;
    plus.flushInto(emf);
    return emf.build(50, 30);
}

// A red picture whose left half a 2 x 2 bitmap of white, black, green and white pixels turns
// cyan, red, yellow and cyan (SRCINVERT): only pixels can show it.
inline QByteArray emfRasterOperation() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0});
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)});
    emf.record(43, {0, 0, 33, 17});
    QByteArray bmi;
    for (qint32 v : {40, 2, 2, 1 | (24 << 16), 0, 0, 0, 0, 0, 0})
        EmfBuilder::put32(bmi, quint32(v));
    // Bottom-up rows of blue-green-red pixels, each padded to four bytes.
    const QByteArray bits = QByteArray::fromHex("ffffff0000000000"
                                                "00ff00ffffff0000");
    // STRETCHDIBITS: bounds, destination, source, the bitmap's offsets and sizes, usage, raster
    // operation, destination size.
    emf.record(81, {0, 0, 15, 15, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00660046, 16, 16},
               bmi + bits);
    return emf.build(32, 16);
}

// A red ellipse over the whole picture, clipped to a rectangle in its middle: an output that
// leaves the clip out shows the whole ellipse.
inline QByteArray emfClipped() {
    EmfBuilder emf;
    emf.record(30, {10, 8, 30, 22}); // INTERSECTCLIPRECT
    emf.record(39, {1, 0, 0x0000ff, 0});
    emf.record(37, {1});
    emf.record(42, {0, 0, 40, 30}); // ELLIPSE
    return emf.build(40, 30);
}

// A red ellipse filling a picture of 40 x 30, without an outline: its corners show what lies
// beneath the picture.
inline QByteArray emfEllipse() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0});  // CREATEBRUSHINDIRECT: solid red
    emf.record(37, {1});                  // SELECTOBJECT
    emf.record(37, {qint32(0x80000008)}); // SELECTOBJECT: the null pen
    emf.record(42, {0, 0, 40, 30});       // ELLIPSE
    return emf.build(40, 30);
}

// What is wrong with emfEllipse() as a reader gave it back: empty when it is 40 x 30 with
// transparent corners and an opaque red middle.
inline QString ellipseFault(const QImage& image) {
    if (image.size() != QSize(40, 30))
        return QStringLiteral("the image is %1 x %2").arg(image.width()).arg(image.height());
    for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        if (qAlpha(image.pixel(corner)) != 0)
            return QStringLiteral("the corner at %1, %2 is %3")
                .arg(corner.x())
                .arg(corner.y())
                .arg(image.pixel(corner), 8, 16);
    if (image.pixel(20, 15) != qRgb(255, 0, 0))
        return QStringLiteral("the middle is %1").arg(image.pixel(20, 15), 8, 16);
    return {};
}

// A picture of the given natural size, white with its right half red.
inline QByteArray halfRedEmf(int width, int height) {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0});                   // CREATEBRUSHINDIRECT: solid red
    emf.record(37, {1});                                   // SELECTOBJECT
    emf.record(37, {qint32(0x80000008)});                  // SELECTOBJECT: the null pen
    emf.record(43, {width / 2, 0, width + 1, height + 1}); // RECTANGLE
    return emf.build(width, height);
}

// A picture of the given natural size, white with its bottom right quarter red: what a part
// of it shows tells both scales.
inline QByteArray quarterRedEmf(int width, int height) {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0});
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)});
    emf.record(43, {width / 2, height / 2, width + 1, height + 1});
    return emf.build(width, height);
}

// Writes bytes as the file name in dir and returns its path; a test that cannot stops.
inline QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QList<MetafileFixture> all() {
    return {
        {"emf", QStringLiteral("emf"), emfShapes(), QSize(60, 40)},
        {"wmf", QStringLiteral("wmf"), wmfShapes(), QSize(80, 60)},
        {"placeable wmf", QStringLiteral("wmf"), placeableWmf(), QSize(80, 60)},
        {"emf+", QStringLiteral("emf"), emfPlusShapes(), QSize(50, 30)},
        {"raster operation", QStringLiteral("emf"), emfRasterOperation(), QSize(32, 16)},
        {"clipped", QStringLiteral("emf"), emfClipped(), QSize(40, 30)},
    };
}

} // namespace MetafileFixtures
