// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the image plug-in's handler, as QImageReader drives it: the input is the
// file, and its last bytes also choose the size and parts asked for (so that metafiles seed it
// as they are). Whatever they are, the handler must answer or refuse without crashing, hanging or
// allocating beyond the picture limits.

#include "FuzzHarness.h"
#include "imageformats/MetafileImageHandler.h"

#include <QBuffer>
#include <QImage>
#include <cstdint>

namespace {

constexpr size_t OptionBytes = 12;

// A size or rectangle side from a byte, -16 to 79: small, so that each input stays quick, and
// sometimes empty or negative.
int side(uint8_t byte) {
    return int(byte % 96) - 16;
}

// The device every input is read from, made once.
QBuffer* buffer = nullptr;

// Reads the picture on device as the options bytes o ask.
void read(QIODevice& device, const uint8_t* o) {
    MetafileImageHandler handler;
    handler.setDevice(&device);
    if (!handler.canRead())
        return;
    const uint8_t which = o[0];
    if (which & 1)
        handler.setOption(QImageIOHandler::ScaledSize, QSize(side(o[1]), side(o[2])));
    if (which & 2)
        handler.setOption(QImageIOHandler::ClipRect,
                          QRect(side(o[3]) * 64, side(o[4]) * 64, side(o[5]) * 8, side(o[6]) * 8));
    if (which & 4)
        handler.setOption(QImageIOHandler::ScaledClipRect,
                          QRect(side(o[7]), side(o[8]), side(o[9]), side(o[10])));
    if (which & 8)
        handler.option(QImageIOHandler::Size);
    // Without a valid size asked, a picture is drawn at its natural size (or its part's) within
    // the picture limits: held small here, the records are what is tested, and one picture at
    // those limits would pass the allocation limit the runs set.
    const auto small = [&] {
        const QSize natural = handler.option(QImageIOHandler::Size).toSize();
        return natural.width() <= 80 && natural.height() <= 80;
    };
    if (!(which & 1) || (!QSize(side(o[1]), side(o[2])).isValid() && !small()))
        handler.setOption(QImageIOHandler::ScaledSize, QSize(o[11] % 80 + 1, o[1] % 80 + 1));
    QImage image;
    handler.read(&image);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzHarness::start(argc, argv);
    buffer = new QBuffer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < OptionBytes)
        return 0;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer->setBuffer(&bytes);
    buffer->open(QIODevice::ReadOnly);
    read(*buffer, data + size - OptionBytes);
    buffer->close();
    buffer->setBuffer(nullptr);
    return 0;
}
