// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/ByteCursor.h"

#include <cstring>

void ByteCursor::seek(qsizetype pos) {
    if (pos < 0 || pos > m_size) {
        m_ok = false;
        // Later reads fail too, until a valid seek moves back; m_ok stays false even then.
        m_pos = m_size;
        return;
    }
    m_pos = pos;
}

void ByteCursor::skip(qsizetype count) {
    if (!has(count)) {
        m_ok = false;
        m_pos = m_size;
        return;
    }
    m_pos += count;
}

quint8 ByteCursor::u8() {
    if (!has(1)) {
        // has(1) fails only at m_size, so the position needs no move.
        m_ok = false;
        return 0;
    }
    return quint8(m_data[m_pos++]);
}

quint16 ByteCursor::u16() {
    if (!has(2)) {
        m_ok = false;
        // With one byte left, a following u8() would otherwise return that byte after the failure.
        m_pos = m_size;
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(m_data + m_pos);
    m_pos += 2;
    return quint16(p[0] | (p[1] << 8));
}

quint32 ByteCursor::u32() {
    if (!has(4)) {
        m_ok = false;
        m_pos = m_size;
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(m_data + m_pos);
    m_pos += 4;
    // Widening first keeps a top byte of 0x80 or more from being shifted into int's sign bit.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

float ByteCursor::f32() {
    const quint32 bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

ByteCursor ByteCursor::sub(qsizetype offset, qsizetype count) const {
    // The offset counts from the start of the range, not from m_pos.
    const char* p = bytesAt(offset, count);
    if (!p) {
        ByteCursor empty;
        empty.m_ok = false;
        return empty;
    }
    return ByteCursor(p, count);
}

const char* ByteCursor::bytesAt(qsizetype offset, qsizetype count) const {
    // Subtracting avoids the overflow that offset + count could run into.
    if (offset < 0 || count < 0 || offset > m_size || count > m_size - offset)
        return nullptr;
    return m_data + offset;
}
