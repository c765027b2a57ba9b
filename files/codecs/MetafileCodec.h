// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/Graphic.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Reads EMF and WMF files (placeable or not) into a MetafileGraphic. Errors are QuilloError
// exceptions with the text the user sees.
class MetafileCodec {
public:
    // AtNaturalSize refuses a picture whose natural size is beyond PictureLimits, with the
    // "too large" error; Scaled accepts it, for drawing into a smaller target.
    enum class Drawing { AtNaturalSize, Scaled };

    // Files larger than PictureLimits::MaxMetafileBytes are refused before they are read.
    static std::unique_ptr<Graphic> decode(const QString& path,
                                           Drawing drawing = Drawing::AtNaturalSize);
    static std::unique_ptr<Graphic> decodeBytes(const QByteArray& bytes,
                                                Drawing drawing = Drawing::AtNaturalSize);
};
