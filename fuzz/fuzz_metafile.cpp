// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer harness for the metafile reader and player: any input must load or be refused with a
// QuilloError, and a loaded picture must play without crashing, hanging or reading out of bounds.

#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const MetafileDocument document(bytes);
        // Play into a small target: the records are what is tested, not the pixel count.
        const QSize size = document.naturalSize().boundedTo(QSize(256, 256));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.play(painter, QRect(QPoint(0, 0), size));
    } catch (const QuilloError&) {
    }
    return 0;
}
