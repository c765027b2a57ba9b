#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

class CanvasDocument;

// The drawing overlay above the picture view. Its surface stands for the screen pixels of the
// canvas: at every repaint after a picture change it is refilled with the picture one to one, the
// tools draw into it, and a finished stroke is copied from it into the picture.
class CanvasOverlay : public QWidget {
    Q_OBJECT
public:
    CanvasOverlay(CanvasDocument* document, QWidget* parent);

    // Called when the view's drawing surface cannot be reached; the owner resets the effects,
    // which turns the picture into a bitmap.
    void setSurfaceFailureHandler(std::function<void()> handler) {
        m_onSurfaceFailure = std::move(handler);
    }

    // The surface as the canvas shows it, brought up to date first.
    const QImage& surface();
    QImage& surfaceForDrawing() { return const_cast<QImage&>(surface()); }
    bool surfaceStale() const { return m_stale; }
    void markStale();

    // What the canvas shows right now, as an image of the canvas size: white, then the surface
    // and the preview while the overlay is shown, or the document's own rendering while it is
    // hidden. The screen is never read back.
    QImage canvasImage();

    // A transient layer painted above the surface (shape previews); a null image clears it.
    void setPreview(const QImage& preview);
    const QImage& preview() const { return m_preview; }

Q_SIGNALS:
    // The mouse on the canvas, reported after the surface has been brought up to date, so the
    // picture always holds a bitmap when a stroke starts.
    void pressed(QPoint at, Qt::MouseButton button);
    void moved(QPoint at, Qt::MouseButtons buttons);
    void released(QPoint at, Qt::MouseButton button);
    // A left-button release over the canvas.
    void clicked();
    // The surface was refilled from the picture.
    void refilled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refill();
    void refillSurface();
    void refillIfStale();

    CanvasDocument* m_document;
    QImage m_surface;
    QSize m_surfaceSize; // the overlay's size at the last refill; an empty surface has no pixels
    QImage m_preview;
    bool m_stale = true;
    std::function<void()> m_onSurfaceFailure;
};
