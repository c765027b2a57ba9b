// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "metafile/MetafileDocument.h"

#include <QSize>
#include <QString>
#include <optional>

class MemoryBudget;
class QIODevice;

// Converts EMF and WMF pictures to PNG, SVG or PDF. SVG and PDF keep the picture's vectors and
// text; only the areas that raster operations reading the output draw on are taken from an
// image of the picture, since those outputs cannot be read back.
class MetafileConverter {
public:
    enum class Format { Png, Svg, Pdf };

    // What the output is asked to be: a width and/or height in pixels (one alone keeps the
    // proportions) and the resolution, in dots per inch, its physical size is given in.
    // Conversions at once on several threads share memory: each takes what drawing its
    // images needs from it first.
    struct Options {
        std::optional<int> width, height;
        int dpi = 96;
        MemoryBudget* memory = nullptr;
    };

    // The format a file name's extension names (.png, .svg, .pdf, any case), or nothing.
    static std::optional<Format> formatOf(const QString& fileName);
    static QString extensionOf(Format format);

    // The size in pixels the picture is written at: the asked width and height, else the
    // natural size at the resolution (the natural size is at 96 dpi), within PictureLimits.
    // Throws QuilloError when an asked size is beyond them.
    static QSize outputSize(QSize natural, const Options& options);

    // PNG output of more pixels than this is drawn in bands of rows, each band's image within
    // it, and written as the bands come, so that memory stays bounded whatever the size.
    static constexpr qint64 BandPixels = qint64(1) << 24;
    // The rows of each band a PNG of size is drawn in: all of them when within BandPixels,
    // else a multiple of 64, so that brush patterns of 8 to 64 pixels repeat across bands as
    // they would in one image.
    static int bandRows(QSize size);

    // Writes the picture at size to out; only characters the format can hold go into its text
    // (XML's for SVG). Returns how many of the picture's characters were left out. Throws
    // QuilloError.
    static int write(const MetafileDocument& document, Format format, QSize size, int dpi,
                     QIODevice& out, MemoryBudget* memory = nullptr);

    struct Converted {
        QSize natural;   // the picture's natural size
        int leftOut = 0; // characters of its text that the output cannot hold, left out
    };
    // Reads input and writes it to output as output's extension says, replacing output only
    // when complete. Throws QuilloError naming what went wrong.
    static Converted convertFile(const QString& input, const QString& output,
                                 const Options& options);
};
