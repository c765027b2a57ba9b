#pragma once

#include <QByteArray>
#include <cstdint>

// Little-endian reads over a byte range that never step outside it. A read past the end returns
// zero and marks the cursor failed, so a caller can read a whole structure and check once.
class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const char* data, qsizetype size) : mData(data), mSize(size < 0 ? 0 : size) {}
    explicit ByteCursor(const QByteArray& bytes) : ByteCursor(bytes.constData(), bytes.size()) {}

    qsizetype size() const { return mSize; }
    qsizetype pos() const { return mPos; }
    qsizetype remaining() const { return mSize - mPos; }
    bool ok() const { return mOk; }
    bool has(qsizetype count) const { return count >= 0 && count <= mSize - mPos; }
    const char* data() const { return mData; }

    void seek(qsizetype pos);
    void skip(qsizetype count);

    quint8 u8();
    quint16 u16();
    qint16 i16() { return qint16(u16()); }
    quint32 u32();
    qint32 i32() { return qint32(u32()); }
    float f32();

    // A sub-range of this one; empty and failed when it does not lie inside.
    ByteCursor sub(qsizetype offset, qsizetype count);
    // Raw bytes at an offset, or nullptr when the range does not lie inside.
    const char* bytesAt(qsizetype offset, qsizetype count) const;

private:
    const char* mData = nullptr;
    qsizetype mSize = 0;
    qsizetype mPos = 0;
    bool mOk = true;
};
