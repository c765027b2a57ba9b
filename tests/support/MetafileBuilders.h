// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// Small metafiles written record by record, for tests of the reader and the player.

// A record's parameters, little-endian, then its tail, padded to the record alignment.
template <typename T>
inline QByteArray recordBody(std::initializer_list<T> params, const QByteArray& tail, int align) {
    QByteArray body;
    for (T p : params)
        for (size_t i = 0; i < sizeof(T); ++i)
            body.append(char((std::make_unsigned_t<T>(p) >> (8 * i)) & 0xff));
    body += tail;
    while (body.size() % align)
        body.append('\0');
    return body;
}

// Small EMF pictures written record by record: 1 reference pixel per millimetre and a frame of
// width x height pixels, so the picture plays one to one into a target of its natural size.
class EmfBuilder {
public:
    void record(quint32 type, std::initializer_list<qint32> params, const QByteArray& tail = {}) {
        const QByteArray body = recordBody(params, tail, 4);
        put32(m_records, type);
        put32(m_records, quint32(8 + body.size()));
        m_records += body;
        ++m_count;
    }
    QByteArray build(int width, int height) const {
        QByteArray eof;
        put32(eof, 14);
        put32(eof, 20);
        put32(eof, 0);
        put32(eof, 0);
        put32(eof, 20);
        QByteArray h;
        for (quint32 v : {1u, 88u, 0u, 0u, quint32(width - 1), quint32(height - 1), 0u, 0u,
                          quint32(width * 100), quint32(height * 100), 0x464D4520u, 0x10000u,
                          quint32(88 + m_records.size() + eof.size()), quint32(m_count + 2)})
            put32(h, v);
        put32(h, 16); // handles (16 bits) and reserved
        for (quint32 v : {0u, 0u, 0u, 1000u, 1000u, 1000u, 1000u})
            put32(h, v);
        return h + m_records + eof;
    }
    static void put32(QByteArray& out, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    }

private:
    QByteArray m_records;
    int m_count = 0;
};

// GDI+ records, carried into an EMF picture as comments.
class EmfPlusBuilder {
public:
    enum : quint16 { Header = 0x4001, EndOfFile = 0x4002, GetDC = 0x4004, Object = 0x4008 };
    enum ObjectKind : quint16 { BrushObject = 1, PenObject = 2, PathObject = 3 };

    void record(quint16 type, quint16 flags, const QByteArray& data = {}) {
        QByteArray padded = data;
        while (padded.size() % 4)
            padded.append('\0');
        put16(m_records, type);
        put16(m_records, flags);
        EmfBuilder::put32(m_records, quint32(12 + padded.size()));
        EmfBuilder::put32(m_records, quint32(data.size()));
        m_records += padded;
    }
    // A header (version, reference device, 96 dpi); dual: the file also has GDI records.
    void header(bool dual) { record(Header, dual ? 1 : 0, words({0xDBC01002u, 1, 96, 96})); }
    void object(ObjectKind kind, quint8 id, const QByteArray& data) {
        record(Object, quint16(kind << 8 | id), data);
    }
    // The records so far as one comment record of emf.
    void flushInto(EmfBuilder& emf) {
        emf.record(70, {qint32(4 + m_records.size()), 0x2B464D45}, m_records);
        m_records.clear();
    }

    static QByteArray words(std::initializer_list<quint32> values) {
        QByteArray out;
        for (quint32 v : values)
            EmfBuilder::put32(out, v);
        return out;
    }
    static QByteArray floats(std::initializer_list<float> values) {
        QByteArray out;
        for (float f : values) {
            quint32 bits;
            static_assert(sizeof bits == sizeof f);
            std::memcpy(&bits, &f, 4);
            EmfBuilder::put32(out, bits);
        }
        return out;
    }
    static QByteArray solidBrush(quint32 argb) { return words({0xDBC01002u, 0, argb}); }
    // A pen of the given width in world units, flat caps unless flags and options say more.
    static QByteArray pen(float width, quint32 argb, quint32 flags = 0,
                          const QByteArray& options = {}) {
        return words({0xDBC01002u, 0, flags, 0}) + floats({width}) + options + solidBrush(argb);
    }
    static void put16(QByteArray& out, quint16 v) {
        out.append(char(v & 0xff)).append(char(v >> 8));
    }

private:
    QByteArray m_records;
};

// Small WMF pictures without placeable header: the window set first gives the natural size.
class WmfBuilder {
public:
    void record(quint16 function, std::initializer_list<qint16> params,
                const QByteArray& tail = {}) {
        const QByteArray body = recordBody(params, tail, 2);
        const quint32 words = 3 + quint32(body.size() / 2);
        put16(m_records, quint16(words & 0xffff));
        put16(m_records, quint16(words >> 16));
        put16(m_records, function);
        m_records += body;
    }
    // A record written as it is, size field included: for malformed records.
    void rawRecord(const QByteArray& bytes) { m_records += bytes; }
    QByteArray build() const {
        QByteArray eof = QByteArray::fromHex("030000000000");
        QByteArray h = QByteArray::fromHex("010009000003");
        const quint32 size = quint32((18 + m_records.size() + eof.size()) / 2);
        put16(h, quint16(size & 0xffff));
        put16(h, quint16(size >> 16));
        h += QByteArray::fromHex("0800"     // objects
                                 "00000000" // largest record
                                 "0000");
        return h + m_records + eof;
    }
    static void put16(QByteArray& out, quint16 v) {
        out.append(char(v & 0xff)).append(char(v >> 8));
    }

private:
    QByteArray m_records;
};
