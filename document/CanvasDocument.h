// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/EffectRenderer.h"
#include "document/Picture.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

// What the user edits, without any widget: the picture with its four effects and fit rule, the
// canvas size and its pixels, the stroke in progress, the one-level restore point, and the file
// name. Views and the main window observe it through its signals
// and only paint what it shows.
//
// The picture holds what the canvas shows: while an effect is on, it is the source picture
// rendered with the effects, and drawing on it makes the drawing part of the source.
class CanvasDocument : public QObject {
    Q_OBJECT
public:
    static inline const QString UntitledName = QStringLiteral("제목 없음.bmp");

    explicit CanvasDocument(QObject* parent = nullptr);
    ~CanvasDocument() override;

    // The picture, read only: it changes through the operations below, each of which emits
    // pictureChanged once the source picture has followed.
    const ::Picture& picture() const { return m_picture; }
    // The picture becomes the bitmap (with its file depth, if given), or the graphic (which hands
    // back the one it replaces).
    void setPicture(QImage bitmap);
    void setPicture(BitmapGraphic bitmap);
    std::unique_ptr<Graphic> setPicture(std::unique_ptr<Graphic> graphic);
    // No picture: the canvas shows white (a new picture).
    void clearPicture();
    // Draws on the picture as on the drawing surface (see drawingSurface's rule): one change.
    void drawOnPicture(const std::function<void(QPainter&)>& operation);
    // Copy and paste work on bitmaps alone: any other picture becomes an empty bitmap.
    void discardPictureUnlessBitmap();
    // The New command: every effect off, no picture (the canvas shows white), untitled, and
    // counted as opened at canvas size. The canvas size and the restore point stay.
    void newPicture();
    // The picture without effects: every change of the picture other than an effect rendering
    // becomes the new source.
    const ::Picture& sourcePicture() const { return m_sourcePicture; }

    // The effects. Brightness always renders; the switches render only when they change.
    const EffectSettings& effects() const { return m_effects; }
    void setBrightness(int brightness);
    void setInverted(bool on);
    void setMirrored(bool on);
    void setFlipped(bool on);
    // Every effect off; the picture becomes the source's rendering, a bitmap whatever the source.
    void resetEffects();
    bool isRendering() const { return m_rendering; }
    bool isWritingBack() const { return m_writeBack; }
    // Runs the pixel work of an effect rendering, whose cost grows with the picture; without a
    // runner it runs here. The work reads only what it was given, so it may run on a worker
    // thread while the document is painted, and what it throws the runner throws.
    using PixelWorkRunner = std::function<void(const std::function<void()>& work)>;
    void setPixelWorkRunner(PixelWorkRunner runner) { m_runPixelWork = std::move(runner); }

    // The fit rule: where the picture lies on the canvas.
    bool isStretched() const { return m_stretch; }
    bool isProportional() const { return m_proportional; }
    void setStretch(bool on);
    void setProportional(bool on);
    QRect pictureRect() const;

    // The canvas: its size, at most 400 × 220 by the controls that change it, never negative.
    QSize canvasSize() const { return m_canvasSize; }
    void setCanvasSize(QSize size);
    // What the canvas shows of the picture: white, then the picture scaled into its fit rectangle.
    QImage renderShown() const;
    // The same for any graphic drawn into `rect` on a canvas of `canvasSize`; a pure pixel
    // function.
    static QImage renderShown(const Graphic* graphic, const QRect& rect, QSize canvasSize);

    // The canvas's pixels: the picture's bitmap one to one over white at the canvas size, and
    // the stroke in progress drawn into them. They follow the picture lazily: after a change of
    // the picture or the canvas size they are made again when next asked for, and a picture
    // that cannot be drawn on is first rendered into a bitmap with every effect off.
    const QImage& canvasSurface();
    bool isCanvasSurfaceStale() const { return m_surfaceStale; }
    // A transient layer above the surface (a shape's preview); null when there is none.
    const QImage& strokePreview() const { return m_strokePreview; }
    // What the canvas shows: white, then the surface and the preview, at the canvas size.
    QImage canvasImage();

    // A stroke changes the document from press to release: it starts by keeping the picture as
    // the restore point, draws into the canvas surface and shows previews above it, and at its
    // end the surface becomes the picture as one change. Esc (restore) takes it back.
    void beginStroke();
    void drawOnCanvas(const std::function<void(QPainter&)>& operation);
    void setStrokePreview(QImage preview);
    // The surface shows the picture again, without what the stroke drew into it so far.
    void discardStrokeDrawing();
    void finishStroke();

    // The one-level restore point, and the places that set it.
    const QImage& restorePoint() const { return m_restorePoint.image(); }
    // The restore point with the file depth a save writes it with.
    const BitmapGraphic& restorePointBitmap() const { return m_restorePoint; }
    // A stroke starts: the picture's bitmap is kept (it shares pixels until one side is drawn).
    void keepPictureAsRestorePoint();
    // A capture of the canvas is kept, converted to the restore point's present pixel format (an
    // indexed restore point keeps its palette).
    void keepCaptureAsRestorePoint(const QImage& capture);
    // What a capture takes: the canvas with the stroke's preview, or, where a view shows the
    // picture alone, the picture fitted into the canvas over white.
    enum class Shown { Canvas, FittedPicture };
    // The capture command: what the canvas shows becomes the restore point.
    void captureCanvas(Shown shown);
    // One edge of the canvas moves to `length`: the picture's bitmap is kept, cut or extended
    // with white along that edge to the new canvas size, and becomes the picture.
    void resizeCanvas(Qt::Orientation edge, int length);
    // Esc: the picture becomes the restore point again.
    void restore();
    void discardRestorePoint() { m_restorePoint = BitmapGraphic(); }

    // Whether the picture was opened at canvas size (a new picture counts as one); the file
    // list's entries remember it.
    bool openedAtCanvasSize() const { return m_openedAtCanvasSize; }
    void setOpenedAtCanvasSize(bool on) { m_openedAtCanvasSize = on; }

    // Opening a file, in two halves: prepareOpen does all the pixel work from a copy of what it
    // needs, so it can run on a worker thread beside the document; adoptOpen then swaps its results
    // in at once, without pixel work. What an open starts from:
    struct OpenStart {
        QSize canvasSize;
        BitmapGraphic restorePoint;
        bool atCanvasSize = false; // else at the picture's own size
        bool stretch = false;      // the fit rule the open sets
        bool proportional = false;
        // Only opened at its own size without stretching does the picture keep its own pixels;
        // otherwise it becomes what the canvas shows of it.
        bool keepsOwnSize() const { return !atCanvasSize && !stretch; }
    };
    // What an open leaves in the document, effects off.
    struct OpenedPicture {
        // What the picture holds: the file's bitmap, its drawing, or the capture of the canvas.
        std::unique_ptr<Graphic> picture;
        // The file's graphic when the picture holds its drawing: it stays the source picture.
        std::unique_ptr<Graphic> source;
        BitmapGraphic restorePoint;
        bool stretch = false;
    };
    OpenStart openStart(bool atCanvasSize, bool stretch) const;
    // At canvas size, or stretched over the canvas, the picture becomes the capture of the canvas
    // showing it, and so does the restore point. At its own size a bitmap stays as it is, any
    // other graphic becomes its effect rendering with every effect off (drawn at its natural size
    // over white), and the restore point takes the picture's size. Touches no document; throws
    // std::bad_alloc when memory runs out.
    static OpenedPicture prepareOpen(std::unique_ptr<Graphic> graphic, const OpenStart& start);
    // Every effect off, the fit rule, the restore point and the picture (one change) as prepared.
    // Hands back what it replaced, so that its owner can give large pixel buffers back elsewhere.
    OpenedPicture adoptOpen(OpenedPicture opened);

    // The file name, which the window's titles show with the canvas size.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    // The names the save dialogs propose: the file name with the extension changed.
    QString defaultBmpName() const;
    QString defaultJpgName() const;

Q_SIGNALS:
    // Every change of the picture, after the source picture has followed it.
    void pictureChanged();
    void canvasSizeChanged(QSize size);
    // The fit rule changed: the picture lies elsewhere on the canvas.
    void fitChanged();
    // What the titles show changed: the file name or the canvas size.
    void titleChanged();
    // An effect changed, by a control or by the document itself.
    void effectsChanged();
    // The canvas surface or the stroke preview changed: what the canvas shows is to be painted.
    void canvasChanged();
    // The canvas surface was made again from the picture.
    void canvasSurfaceRefilled();

private:
    // The picture as something to draw on: with no graphic (or an empty bitmap) a white bitmap
    // of the canvas size is created; any other kind of graphic throws InvalidOperationError.
    ::Picture& drawingSurface();
    void onPictureChanged();
    void renderEffects();
    void renderWithWriteBack();
    // A switch renders only when it really changes.
    void setSwitch(bool EffectSettings::*effect, bool on);
    void markCanvasSurfaceStale();
    void refillCanvasSurface();

    ::Picture m_picture;
    ::Picture m_sourcePicture;
    EffectSettings m_effects;
    bool m_rendering = false;
    bool m_writeBack = false;
    bool m_stretch = false;
    bool m_proportional = false;
    bool m_destroying = false;
    QSize m_canvasSize{400, 220};
    BitmapGraphic m_restorePoint;
    QImage m_surface;
    bool m_surfaceStale = true;
    QImage m_strokePreview;
    QString m_fileName = UntitledName;
    bool m_openedAtCanvasSize = true;
    PixelWorkRunner m_runPixelWork;
};
