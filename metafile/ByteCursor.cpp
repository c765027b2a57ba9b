/*
 * Reads integers, floats and sub-ranges from borrowed bytes, checking each access against the
 * range. The position stays within 0 and the size, and the checks rely on that. A failure clears
 * mOk for good: a later valid seek() moves the position but does not restore it, so one ok() after
 * a series of reads covers them all.
 */
#include "metafile/ByteCursor.h"

#include <cstring>

void ByteCursor::seek(qsizetype pos) {
    if (pos < 0 || pos > mSize) {
        mOk = false;
        mPos = mSize;
        return;
    }
    mPos = pos;
}

void ByteCursor::skip(qsizetype count) {
    if (!has(count)) {
        mOk = false;
        mPos = mSize;
        return;
    }
    mPos += count;
}

quint8 ByteCursor::u8() {
    if (!has(1)) {
        // The position needs no change: has(1) fails only at the end.
        mOk = false;
        return 0;
    }
    return quint8(mData[mPos++]);
}

quint16 ByteCursor::u16() {
    if (!has(2)) {
        // With one byte left the position still jumps to the end, so that byte is not taken for
        // the next field.
        mOk = false;
        mPos = mSize;
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(mData + mPos);
    mPos += 2;
    return quint16(p[0] | (p[1] << 8));
}

quint32 ByteCursor::u32() {
    if (!has(4)) {
        mOk = false;
        mPos = mSize;
        return 0;
    }
    const auto* p = reinterpret_cast<const uchar*>(mData + mPos);
    mPos += 4;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

float ByteCursor::f32() {
    const quint32 bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The result has its own position and state but shares the bytes, which must outlive it. A refused
// range leaves this cursor's ok() unchanged.
ByteCursor ByteCursor::sub(qsizetype offset, qsizetype count) {
    const char* p = bytesAt(offset, count);
    if (!p) {
        ByteCursor empty;
        empty.mOk = false;
        return empty;
    }
    return ByteCursor(p, count);
}

const char* ByteCursor::bytesAt(qsizetype offset, qsizetype count) const {
    // Subtracting rather than adding offset and count avoids overflow; offset is known to be in
    // range by then.
    if (offset < 0 || count < 0 || offset > mSize || count > mSize - offset)
        return nullptr;
    return mData + offset;
}
