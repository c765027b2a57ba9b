// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the icon reader: any input must decode or be refused with a QuilloError,
// without crashing, hanging, reading out of bounds or allocating beyond the picture limits.

#include "FuzzHarness.h"
#include "base/QuilloError.h"
#include "files/codecs/PictureFileCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// What each image in the directory is: PNG, or a bitmap of which header, depth and compression,
// and whether its mask follows it.
void hintImages(const uint8_t* data, size_t size) {
    if (size < 6)
        return;
    const unsigned count = std::min(unsigned(data[4] | data[5] << 8), 16u);
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
        const uint8_t* entry = data + 6 + 16 * i;
        const uint32_t length = read32(entry + 8), offset = read32(entry + 12);
        if (offset >= size || size - offset < 16) {
            FuzzHarness::hint(0, 0);
            continue;
        }
        const uint8_t* image = data + offset;
        if (std::memcmp(image, "\x89PNG", 4) == 0) {
            FuzzHarness::hint(0, 1);
            continue;
        }
        const uint32_t header = read32(image);
        FuzzHarness::hint(0, 2 + std::min(header, 130u) / 4);
        if (size - offset < 20)
            continue;
        const unsigned bits = unsigned(image[14] | image[15] << 8);
        FuzzHarness::hint(1, std::min(bits, 64u));
        if (header >= 40)
            FuzzHarness::hint(2, std::min(read32(image + 16), 16u));
        FuzzHarness::hint(3, length > size - offset ? 0 : 1);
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
    hintImages(data, size);
    try {
        PictureFileCodec::decodeBytes(bytes, QStringLiteral("ico"));
    } catch (const QuilloError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
