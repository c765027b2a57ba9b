// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the image plug-in's handler, as QImageReader drives it: the input is the
// file, and its last bytes also choose the size and parts asked for (so that metafiles seed it
// as they are). Whatever they are, the handler must answer or refuse without crashing, hanging or
// allocating beyond the picture limits.

#include "imageformats/MetafileImageHandler.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t OptionBytes = 12;

// A size or rectangle side from a byte: small, so that each input stays quick.
int side(uint8_t byte) {
    return int(byte) - 16;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < OptionBytes)
        return 0;
    const uint8_t* o = data + size - OptionBytes;
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MetafileImageHandler handler;
    handler.setDevice(&buffer);
    if (!handler.canRead())
        return 0;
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
    // Without a size asked, a picture is drawn at its natural size within the picture limits:
    // held small here, the records are what is tested.
    if (!(which & 1))
        handler.setOption(QImageIOHandler::ScaledSize, QSize(o[11] % 200 + 1, o[1] % 200 + 1));
    QImage image;
    handler.read(&image);
    return 0;
}
