// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/codecs/MetafileGraphic.h"

#include "metafile/MetafileDocument.h"

// Forwards size and drawing to a shared document, which must not be null since neither call checks
// it.
MetafileGraphic::MetafileGraphic(std::shared_ptr<const MetafileDocument> document)
    : m_document(std::move(document)) {}

QSize MetafileGraphic::size() const {
    return m_document->naturalSize();
}

void MetafileGraphic::draw(QPainter& painter, const QRect& target) const {
    m_document->play(painter, target);
}

std::unique_ptr<Graphic> MetafileGraphic::clone() const {
    // Adds a reference to the same document; nothing is parsed again.
    return std::make_unique<MetafileGraphic>(m_document);
}
