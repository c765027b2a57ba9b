// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt 5 program that reads an image as any Qt 5 viewer does, for tst_metafileimageformat5:
//   qt5_image_reader --formats
//   qt5_image_reader [--device] [--size-only] [--scaled WxH] [--clip X,Y,W,H]
//                    [--scaled-clip X,Y,W,H] INPUT [OUTPUT.png]
// It prints "format F", "size WxH" (what QImageReader says without reading) and "image WxH",
// or "error: ..." and exits 1. Exits 3 if Qt 6 found its way into the process.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <cstdio>

namespace {

// "90,40,20,20" gives x 90, y 40 and a size of 20×20. Any other number of parts gives a null
// rectangle, which main() treats as an option not given.
QRect rect(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 4
               ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt())
               : QRect();
}

// Linux lists every library mapped into the process in this file, by path. Where it cannot be
// opened the answer is no.
bool qt6Loaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6");
}

// Asked at the end, since image plug-ins are loaded only while QImageReader works and could bring
// the library in with them. Finding it overrides the status passed in.
int finish(int status) {
    if (qt6Loaded()) {
        std::printf("qt6 loaded\n");
        return 3;
    }
    return status;
}

QByteArray joined(const QList<QByteArray>& list) {
    QByteArray text;
    for (const QByteArray& item : list)
        text += item + ' ';
    return text.trimmed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // value() gives an empty string when there are no arguments, where an index would be out of
    // range.
    if (arguments.value(0) == QLatin1String("--formats")) {
        std::printf("formats %s\n", joined(QImageReader::supportedImageFormats()).constData());
        std::printf("mimetypes %s\n", joined(QImageReader::supportedMimeTypes()).constData());
        // A type no plug-in claims still gets its line, with nothing after the name.
        for (const char* type : {"image/emf", "image/x-emf", "image/wmf", "image/x-wmf"})
            std::printf("%s %s\n", type,
                        joined(QImageReader::imageFormatsForMimeType(type)).constData());
        return finish(0);
    }
    bool device = false, sizeOnly = false;
    // A default QSize is -1×-1, thus invalid, and a default QRect is null, so an option left out
    // never reaches the reader.
    QSize scaled;
    QRect clip, scaledClip;
    QStringList files;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QLatin1String("--device"))
            device = true;
        else if (argument == QLatin1String("--size-only"))
            sizeOnly = true;
        else if (argument == QLatin1String("--scaled")) {
            const QStringList parts = arguments.takeFirst().split(QLatin1Char('x'));
            scaled = QSize(parts.value(0).toInt(), parts.value(1).toInt());
        } else if (argument == QLatin1String("--clip"))
            clip = rect(arguments.takeFirst());
        else if (argument == QLatin1String("--scaled-clip"))
            scaledClip = rect(arguments.takeFirst());
        else
            files.append(argument);
    }
    if (files.isEmpty())
        return 2;
    QFile file(files[0]);
    // Declared before the reader, which keeps a pointer to it, and so destroyed after it.
    QBuffer buffer;
    QImageReader reader;
    if (device) {
        // From memory, without a name: only the contents can tell the format.
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        // The data has to be set while the buffer is closed; QBuffer ignores it once open.
        buffer.setData(file.readAll());
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(files[0]);
    }
    // Asked before reading, as QImageReader may no longer know the format afterwards.
    std::printf("format %s\n", reader.format().constData());
    if (sizeOnly) {
        // Scaling and clipping are not applied on this path. A size that cannot be told prints as
        // -1x-1, followed by the error.
        const QSize size = reader.size();
        std::printf("size %dx%d\n", size.width(), size.height());
        if (!size.isValid())
            std::printf("error: %s\n", qPrintable(reader.errorString()));
        return finish(size.isValid() ? 0 : 1);
    }
    // Qt clips first, then scales, then clips the scaled result, whatever the order of these
    // calls. With a clip of 50,25,100,50, a scale of 400x400 and a scaled clip of 150,190,100,20
    // the image is 100×20.
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    if (!clip.isNull())
        reader.setClipRect(clip);
    if (!scaledClip.isNull())
        reader.setScaledClipRect(scaledClip);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::printf("error: %s\n", qPrintable(reader.errorString()));
        return finish(1);
    }
    std::printf("image %dx%d\n", image.width(), image.height());
    // Written as PNG whatever the file's extension, so the pixels are kept without loss.
    if (files.size() > 1 && !image.save(files[1], "PNG"))
        return 2;
    return finish(0);
}
