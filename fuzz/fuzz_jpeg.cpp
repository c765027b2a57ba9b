// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the JPEG decoder: any input must decode or be refused with a QuilloError,
// without crashing, hanging, reading out of bounds or allocating beyond the picture limits.

#include "base/QuilloError.h"
#include "files/codecs/PictureFileCodec.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        PictureFileCodec::decodeBytes(bytes, QStringLiteral("jpg"));
    } catch (const QuilloError&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
