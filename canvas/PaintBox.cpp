#include "canvas/PaintBox.h"

#include "canvas/BitmapGraphic.h"
#include "canvas/PictureView.h"

#include <QMouseEvent>
#include <QPainter>

PaintBox::PaintBox(PictureView* view, QWidget* parent) : QWidget(parent), mView(view) {
    connect(view, &PictureView::pictureChanged, this, &PaintBox::markStale);
}

void PaintBox::markStale() {
    mStale = true;
    update();
}

void PaintBox::setPreview(const QImage& preview) {
    mPreview = preview;
    update();
}

const QImage& PaintBox::surface() {
    if (mStale || mSurfaceSize != size())
        MyPaintBoxPaint();
    return mSurface;
}

void PaintBox::refillSurface() {
    ::Picture& canvas = mView->Canvas();
    mSurface = BitmapGraphic::whiteImage(width(), height());
    if (mSurface.isNull())
        return;
    QPainter painter(&mSurface);
    painter.drawImage(0, 0, canvas.bitmap(), 0, 0, width(), height());
}

void PaintBox::MyPaintBoxPaint() {
    // Shapes drawn after a repaint fill their interior with the overlay's own colour.
    pen.brushColor = colorValueFromRgb(255, 255, 255);
    try {
        refillSurface();
    } catch (...) {
        // The picture holds a graphic that cannot be drawn on: the owner's reset renders it into a
        // bitmap, and the refill then succeeds.
        if (mOnSurfaceFailure)
            mOnSurfaceFailure();
        try {
            refillSurface();
        } catch (...) {
            mSurface = BitmapGraphic::whiteImage(width(), height());
        }
    }
    mSurfaceSize = size();
    // The refill may itself change the picture (a white bitmap for an empty one); the surface
    // shows that result already.
    mStale = false;
}

void PaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One canvas pixel per logical pixel, never smoothed on high-density screens.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(0, 0, surface());
    if (!mPreview.isNull())
        painter.drawImage(0, 0, mPreview);
}

void PaintBox::resizeEvent(QResizeEvent*) {
    markStale();
}

void PaintBox::forward(const std::function<void(QMouseEvent*)>& handler, QMouseEvent* event) {
    if (mStale || mSurfaceSize != size())
        MyPaintBoxPaint();
    if (handler)
        handler(event);
}

void PaintBox::mousePressEvent(QMouseEvent* event) {
    forward(onMouseDown, event);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event) {
    forward(onMouseMove, event);
}

void PaintBox::mouseReleaseEvent(QMouseEvent* event) {
    // A left-button release over the canvas completes a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        onClick();
    forward(onMouseUp, event);
}
