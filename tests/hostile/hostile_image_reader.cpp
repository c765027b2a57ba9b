// SPDX-License-Identifier: GPL-3.0-or-later
// A plain Qt program that reads an image as any other would, through QImageReader and whichever
// image plug-in claims the file; it knows nothing of the metafile plug-in but where to find it.
// Usage: hostile_image_reader PLUGINS-DIR FILE. Prints "WIDTH HEIGHT BYTES LIMIT-MB" of the image
// it read and exits 0; says why on standard error and exits 1 when there is none; exits 3 when
// the metafile plug-in is not there to read with.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_image_reader PLUGINS-DIR FILE\n");
        return 2;
    }
    QCoreApplication::addLibraryPath(QString::fromLocal8Bit(argv[1]));
    // Fonts, for pictures with text, need a GUI application; the test runs it offscreen.
    QGuiApplication app(argc, argv);
    if (!QImageReader::supportedImageFormats().contains("emf")) {
        std::fprintf(stderr, "hostile_image_reader: no metafile plug-in in %s\n", argv[1]);
        return 3;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[2]));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "hostile_image_reader: %s\n", qUtf8Printable(reader.errorString()));
        return 1;
    }
    std::printf("%d %d %lld %d\n", image.width(), image.height(),
                static_cast<long long>(image.sizeInBytes()), QImageReader::allocationLimit());
    return 0;
}
