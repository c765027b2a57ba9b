// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <initializer_list>
#include <optional>

// Writes small bitmaps field by field, so that a test states exactly what a file holds, odd
// and broken ones included. Defaults: a 40-byte header, one plane, uncompressed, pixels right
// after the colour table.
struct BmpBuilder {
    quint32 headerSize = 40; // 12 (core), 16 or 64 (OS/2 2.x), 40, 52, 56, 108, 124
    qint32 width = 1;
    qint32 height = 1; // negative: rows stored top-down
    quint16 planes = 1;
    quint16 bitCount = 24;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    // Written inside headers of 52 bytes and more, after a 40-byte one otherwise.
    QList<quint32> masks;
    QList<QRgb> palette;
    QByteArray pixels;
    // The file header's pixel offset; by default where the pixels are written.
    std::optional<quint32> pixelOffset;

    static void put16(QByteArray& out, quint16 v) {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    }
    static void put32(QByteArray& out, quint32 v) {
        put16(out, quint16(v & 0xffff));
        put16(out, quint16(v >> 16));
    }
    // Bytes given as numbers, for pixel data and RLE streams.
    static QByteArray bytes(std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values)
            out.append(char(v));
        return out;
    }

    // Header, masks and colour table: the BITMAPINFO.
    QByteArray info() const {
        QByteArray out;
        put32(out, headerSize);
        if (headerSize == 12) {
            put16(out, quint16(width));
            put16(out, quint16(height));
        } else {
            put32(out, quint32(width));
            put32(out, quint32(height));
        }
        put16(out, planes);
        put16(out, bitCount);
        if (headerSize > 16) {
            put32(out, compression);
            put32(out, quint32(pixels.size()));
            put32(out, 2835);
            put32(out, 2835);
            put32(out, colorsUsed);
            put32(out, 0);
        }
        QByteArray masksBytes;
        for (quint32 m : masks)
            put32(masksBytes, m);
        if (headerSize >= 52 && headerSize != 64) {
            out += masksBytes.leftJustified(qsizetype(headerSize) - out.size(), '\0', true);
        } else {
            out += QByteArray(qsizetype(headerSize) - out.size(), '\0');
            out += masksBytes;
        }
        for (QRgb c : palette) {
            out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            if (headerSize != 12)
                out.append('\0');
        }
        return out;
    }

    // A packed DIB, as metafiles embed them.
    QByteArray packed() const { return info() + pixels; }

    // A .bmp file.
    QByteArray file() const {
        const QByteArray dib = info();
        QByteArray out("BM");
        put32(out, quint32(14 + dib.size() + pixels.size()));
        put32(out, 0);
        put32(out, pixelOffset.value_or(quint32(14 + dib.size())));
        return out + dib + pixels;
    }
};

// An RGB32 image from rows of colours, top row first.
inline QImage rgbRows(std::initializer_list<std::initializer_list<QRgb>> rows) {
    const int height = int(rows.size());
    const int width = height ? int(rows.begin()->size()) : 0;
    QImage image(width, height, QImage::Format_RGB32);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (QRgb c : row)
            image.setPixel(x++, y, c);
        ++y;
    }
    return image;
}
