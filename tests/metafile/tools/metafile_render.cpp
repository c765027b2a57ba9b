// Developer tool: metafile-render INPUT OUTPUT.png [WIDTH HEIGHT]
// Prints the natural size of an EMF or WMF file and renders it onto white, at its natural size
// or at the given one.

#include "base/PictureLimits.h"
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 5) {
        std::fprintf(stderr, "usage: metafile-render INPUT OUTPUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    try {
        const MetafileDocument document = MetafileDocument::fromFile(args[1]);
        QSize size = document.naturalSize();
        std::printf("%d x %d\n", size.width(), size.height());
        if (args.size() == 5) {
            bool okW = false, okH = false;
            size = QSize(args[3].toInt(&okW), args[4].toInt(&okH));
            if (!okW || !okH || !PictureLimits::within(size)) {
                std::fprintf(stderr, "bad size\n");
                return 2;
            }
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            document.play(painter, QRect(QPoint(0, 0), size));
        }
        if (!image.save(args[2])) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
    } catch (const QuilloError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
