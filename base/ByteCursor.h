// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QByteArray>
#include <cstdint>

// Little-endian reads over a byte range that never step outside it. A read past the end returns
// zero and marks the cursor failed, so a caller can read a whole structure and check once.
class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const char* data, qsizetype size) : m_data(data), m_size(size < 0 ? 0 : size) {}
    explicit ByteCursor(const QByteArray& bytes) : ByteCursor(bytes.constData(), bytes.size()) {}

    qsizetype size() const { return m_size; }
    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool ok() const { return m_ok; }
    bool has(qsizetype count) const { return count >= 0 && count <= m_size - m_pos; }
    const char* data() const { return m_data; }

    void seek(qsizetype pos);
    void skip(qsizetype count);

    quint8 u8();
    quint16 u16();
    qint16 i16() { return qint16(u16()); }
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    float f32();

    // A sub-range of this one; empty and failed when it does not lie inside.
    ByteCursor sub(qsizetype offset, qsizetype count) const;
    // Raw bytes at an offset, or nullptr when the range does not lie inside.
    const char* bytesAt(qsizetype offset, qsizetype count) const;

private:
    const char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
