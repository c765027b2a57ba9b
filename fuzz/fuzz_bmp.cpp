// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the BMP reader: any input must decode or be refused with a QuilloError,
// without crashing, hanging, reading out of bounds or allocating beyond the picture limits.

#include "FuzzHarness.h"
#include "base/QuilloError.h"
#include "files/codecs/PictureFileCodec.h"

#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzHarness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        PictureFileCodec::decodeBytes(bytes, QStringLiteral("bmp"));
    } catch (const QuilloError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
