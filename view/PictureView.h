// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class CanvasDocument;

// Shows the document's picture on the canvas, scaled into its fit rectangle. It takes no input:
// the overlay above it does.
class PictureView : public QWidget {
    Q_OBJECT
public:
    PictureView(CanvasDocument* document, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasDocument* m_document;
};
