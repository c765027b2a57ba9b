#pragma once

#include "document/Graphic.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Reads EMF and WMF files (placeable or not) into a MetafileGraphic. Errors are QuilloError
// exceptions with the text the user sees.
class MetafileCodec {
public:
    // Files larger than MetafileDocument::MaxFileSize are refused before they are read.
    static std::unique_ptr<Graphic> decode(const QString& path);
    static std::unique_ptr<Graphic> decodeBytes(const QByteArray& bytes);
};
