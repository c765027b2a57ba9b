// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/MetafileCodec.h"

#include "files/codecs/MetafileGraphic.h"
#include "metafile/MetafileDocument.h"

namespace {

// Turns a metafile, parsed from a path or from bytes, into a graphic; both entry points meet here,
// so the natural-size check is the same for either.
std::unique_ptr<Graphic> graphicOf(MetafileDocument document, MetafileCodec::Drawing drawing) {
    // Has to come before the move below, which gives document away.
    if (drawing == MetafileCodec::Drawing::AtNaturalSize)
        document.requireDrawableAtNaturalSize();
    return std::make_unique<MetafileGraphic>(
        std::make_shared<const MetafileDocument>(std::move(document)));
}

} // namespace

std::unique_ptr<Graphic> MetafileCodec::decode(const QString& path, Drawing drawing) {
    return graphicOf(MetafileDocument::fromFile(path), drawing);
}

std::unique_ptr<Graphic> MetafileCodec::decodeBytes(const QByteArray& bytes, Drawing drawing) {
    return graphicOf(MetafileDocument(bytes), drawing);
}
