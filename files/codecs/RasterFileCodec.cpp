// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/RasterFileCodec.h"

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "dib/DibDecoder.h"
#include "dib/DibHeader.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Qt's icon reader refuses images above this many megabytes; the largest picture within our
// limits, 2^28 pixels at 4 bytes, must still pass.
constexpr int AllocationLimitMB = int((PictureLimits::MaxPixels * 4) >> 20) + 1;

// Entries looked at in an icon directory: real icons hold a handful; a forged directory of
// thousands must not make one open decode thousands of images.
constexpr int MaxIconTries = 16;

void setAllocationLimit() {
    if (QImageReader::allocationLimit() != AllocationLimitMB)
        QImageReader::setAllocationLimit(AllocationLimitMB);
}

quint16 read16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 read32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QuilloError tooLarge(QSize size) {
    return QuilloError(QStringLiteral("The picture is too large (%1 x %2 pixels)")
                           .arg(size.width())
                           .arg(size.height()));
}

struct IconEntry {
    int index;
    qint64 area;
    int depth;
};

// The directory's view of each entry: width and height bytes (0 meaning 256) and the bit count,
// or the count from the entry's own header when the directory leaves it 0.
std::vector<IconEntry> iconDirectory(const QByteArray& bytes) {
    std::vector<IconEntry> entries;
    if (bytes.size() < 6)
        return entries;
    const int count = read16(bytes, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + qsizetype(i) * 16;
        if (at + 16 > bytes.size())
            break;
        const int w = uchar(bytes[at]) ? uchar(bytes[at]) : 256;
        const int h = uchar(bytes[at + 1]) ? uchar(bytes[at + 1]) : 256;
        int depth = read16(bytes, at + 6);
        const quint32 offset = read32(bytes, at + 12);
        if (depth == 0 && qsizetype(offset) + 16 <= bytes.size()) {
            if (bytes.mid(offset, 4) == QByteArray("\x89PNG", 4))
                depth = 32;
            else if (read32(bytes, offset) >= 40)
                depth = read16(bytes, offset + 14);
        }
        entries.push_back({i, qint64(w) * h, depth});
    }
    return entries;
}

} // namespace

QImage RasterFileCodec::decodeBmp(const QByteArray& bytes) {
    // The header's own size first, so that a huge picture is named as such.
    if (const std::optional<BmpFileHeader> header = BmpFileHeader::read(ByteCursor(bytes))) {
        const QSize claimed(int(std::min<qint64>(header->dib.width, INT_MAX)), header->dib.rows());
        if (!PictureLimits::within(claimed))
            throw tooLarge(claimed);
    }
    const QImage image = DibDecoder::decodeFile(ByteCursor(bytes));
    if (image.isNull())
        throw QuilloError(QStringLiteral("Invalid bitmap"));
    return image;
}

QImage RasterFileCodec::decodeIcon(const QByteArray& bytes) {
    setAllocationLimit();
    std::vector<IconEntry> entries = iconDirectory(bytes);
    std::stable_sort(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
        return a.area != b.area ? a.area > b.area : a.depth > b.depth;
    });

    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoTransform(false);
    const int tries = std::min<int>(int(entries.size()), MaxIconTries);
    // The best entry Qt can read; an unreadable one gives way to the next best.
    for (int t = 0; t < tries; ++t) {
        if (!reader.jumpToImage(entries[size_t(t)].index))
            continue;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        if (!PictureLimits::within(image.size()))
            throw tooLarge(image.size());
        image = image.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            throw std::bad_alloc();
        return image;
    }
    throw QuilloError(QStringLiteral("Invalid icon"));
}
