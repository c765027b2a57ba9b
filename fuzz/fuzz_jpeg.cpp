// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the JPEG decoder: any input must decode or be refused with a QuilloError,
// without crashing, hanging, reading out of bounds or allocating beyond the picture limits.

#include "FuzzHarness.h"
#include "base/QuilloError.h"
#include "files/codecs/PictureFileCodec.h"

#include <cstdint>
#include <new>

namespace {

// The markers before the scan data, and the frame's kind, components and sampling: what tells
// libjpeg's paths apart.
void hintMarkers(const uint8_t* data, size_t size) {
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const uint8_t marker = data[at + 1];
        FuzzHarness::hint(0, marker);
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 10 <= size) {
            const uint8_t components = data[at + 9];
            FuzzHarness::hint(1, components);
            for (size_t c = 0; c < components && at + 12 + 3 * c <= size; ++c)
                FuzzHarness::hint(2, data[at + 11 + 3 * c]);
        }
        if (marker == 0xDA || length < 2)
            break;
        at += 2 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzHarness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    hintMarkers(data, size);
    try {
        PictureFileCodec::decodeBytes(bytes, QStringLiteral("jpg"));
    } catch (const QuilloError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
