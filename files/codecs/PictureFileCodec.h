// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/Graphic.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Opens a picture file; the extension, in any case, picks the kind: "bmp" a bitmap, "ico" an
// icon, "jpg"/"jpeg" a JPEG image, "emf"/"wmf" a metafile. Errors are QuilloError exceptions.
// Files beyond PictureLimits::MaxRasterFileBytes (raster kinds) or MaxMetafileBytes (metafiles)
// are refused before they are read.
class PictureFileCodec {
public:
    // How the opened graphic is drawn. Kept at its natural size, a metafile must fit
    // PictureLimits there; drawn scaled (into the canvas), only the target is allocated.
    enum class Drawing { AtNaturalSize, Scaled };

    static std::unique_ptr<Graphic> decode(const QString& path,
                                           Drawing drawing = Drawing::AtNaturalSize);
    // The same for contents already in memory; the extension is given without its dot (a
    // leading dot is ignored).
    static std::unique_ptr<Graphic> decodeBytes(const QByteArray& bytes, const QString& extension);
};
