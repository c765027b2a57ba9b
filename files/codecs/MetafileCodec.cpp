#include "files/codecs/MetafileCodec.h"

#include "files/codecs/MetafileGraphic.h"
#include "metafile/MetafileDocument.h"

std::unique_ptr<Graphic> MetafileCodec::decode(const QString& path) {
    return std::make_unique<MetafileGraphic>(
        std::make_shared<const MetafileDocument>(MetafileDocument::fromFile(path)));
}

std::unique_ptr<Graphic> MetafileCodec::decodeBytes(const QByteArray& bytes) {
    return std::make_unique<MetafileGraphic>(std::make_shared<const MetafileDocument>(bytes));
}
