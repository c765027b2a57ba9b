// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/Graphic.h"

#include <memory>

class MetafileDocument;

// An EMF or WMF picture: knows its natural size and plays its records into any rectangle.
// Copies share the parsed, immutable document.
class MetafileGraphic : public Graphic {
public:
    explicit MetafileGraphic(std::shared_ptr<const MetafileDocument> document);

    Kind kind() const override { return Kind::Metafile; }
    QSize size() const override;
    void draw(QPainter& painter, const QRect& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    const MetafileDocument& document() const { return *m_document; }

private:
    std::shared_ptr<const MetafileDocument> m_document;
};
