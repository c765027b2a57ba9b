// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PictureView.h"

#include "document/CanvasDocument.h"
#include "document/Graphic.h"

#include <QPainter>

// Paints the document's picture into its fit rectangle, repainting when either of them changes,
// and lets the mouse pass through.
PictureView::PictureView(CanvasDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(document, &CanvasDocument::pictureChanged, this, qOverload<>(&QWidget::update));
    connect(document, &CanvasDocument::fitChanged, this, qOverload<>(&QWidget::update));
}

void PictureView::paintEvent(QPaintEvent*) {
    const Graphic* graphic = m_document->picture().graphic();
    // A picture without a graphic paints nothing, which leaves whatever lies behind the widget
    // visible.
    if (!graphic)
        return;
    QPainter painter(this);
    graphic->draw(painter, m_document->pictureRect());
}
