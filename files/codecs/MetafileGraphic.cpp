#include "files/codecs/MetafileGraphic.h"

#include "metafile/MetafileDocument.h"

MetafileGraphic::MetafileGraphic(std::shared_ptr<const MetafileDocument> document)
    : mDocument(std::move(document)) {}

QSize MetafileGraphic::size() const {
    return mDocument->naturalSize();
}

void MetafileGraphic::draw(QPainter& painter, const QRect& target) const {
    mDocument->play(painter, target);
}

std::unique_ptr<Graphic> MetafileGraphic::clone() const {
    return std::make_unique<MetafileGraphic>(mDocument);
}
