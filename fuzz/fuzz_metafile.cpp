// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the metafile reader and player: any input must load or be refused with a
// QuilloError, and a loaded picture must play without crashing, hanging or reading out of bounds.

#include "FuzzHarness.h"
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"

#include <QImage>
#include <QPainter>
#include <cstdint>

namespace {

// One target for every input, made once: the records are what is tested, not the pixel count,
// and a fresh image per input cost a quarter of each run. 64 x 64 still leaves bitmaps, clips
// and regions pixels to cover. It is cleared per input, so that records reading the pixels
// under them (flood fills, raster operations) see the same ones when a finding is replayed.
QImage* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzHarness::start(argc, argv);
    target = new QImage(64, 64, QImage::Format_RGB32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const MetafileDocument document(bytes);
        target->fill(Qt::white);
        QPainter painter(target);
        document.play(painter,
                      QRect(QPoint(0, 0), document.naturalSize().boundedTo(target->size())));
    } catch (const QuilloError&) {
    }
    return 0;
}
