// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"

#include "base/QuilloError.h"
#include "base/ReleaseInBackground.h"
#include "document/BitmapGraphic.h"
#include "document/FileNameRules.h"
#include "document/FitRule.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// Sets a flag for a scope and clears it on every way out, exceptions included.
class FlagScope {
public:
    // The destructor writes false instead of the flag's earlier value, so a second scope on the
    // same flag inside the first ends the effect of both.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

// The first restore point is a white bitmap of the starting canvas size, so m_canvasSize has to be
// initialised before m_restorePoint.
CanvasDocument::CanvasDocument(QObject* parent)
    : QObject(parent),
      m_restorePoint(BitmapGraphic::whiteImage(m_canvasSize.width(), m_canvasSize.height())) {
    m_picture.setOnChange([this] { onPictureChanged(); });
}

// The callback holds this, so it is removed before the members go; a change reported during
// teardown would otherwise reach a half-destroyed document. m_destroying makes renderEffects
// return at once.
CanvasDocument::~CanvasDocument() {
    m_destroying = true;
    m_picture.setOnChange({});
}

// Outside a rendering, a changed picture becomes the source that later effects start from. During
// one, the change is the rendering's own output: taking it as the source would apply the effects a
// second time at the next change of a setting.
void CanvasDocument::onPictureChanged() {
    if (!m_rendering)
        m_sourcePicture.assign(m_picture);
    markCanvasSurfaceStale();
    Q_EMIT pictureChanged();
}

// Renders from m_sourcePicture, not from the picture on show, so settings do not pile up:
// brightness 150 and then 100 renders the source at 100. m_rendering stays set until the result is
// stored, which keeps onPictureChanged from replacing the source.
void CanvasDocument::renderEffects() {
    if (m_rendering || m_destroying)
        return;
    FlagScope rendering(m_rendering);

    QImage rendered;
    // The effects are captured by value, but the result is written through a reference to a local.
    // Whatever m_runPixelWork does with the function, it has to finish it before returning, since
    // the result is read right after.
    const auto render = [&rendered, graphic = m_sourcePicture.graphic(), effects = m_effects] {
        QImage working;
        if (graphic) {
            // Other kinds become pixels at their natural size over white; one too large for that
            // is only ever drawn scaled, and renders as no picture here.
            working = BitmapGraphic::fromGraphic(*graphic);
        }
        rendered = EffectRenderer::render(working, effects);
    };
    if (m_runPixelWork)
        m_runPixelWork(render);
    else
        render();
    if (m_writeBack) {
        // The picture it replaces may be the only holder of a picture-sized buffer.
        releaseInBackground(
            m_picture.setGraphic(std::make_unique<BitmapGraphic>(std::move(rendered))));
    }
}

// Without m_writeBack, renderEffects drops its result, so the effect setters go through here to
// have it reach the picture.
void CanvasDocument::renderWithWriteBack() {
    FlagScope writeBack(m_writeBack);
    renderEffects();
}

// Out-of-range values are held to the limits: 250 is stored as 200 and -5 as 0. Unlike the
// switches, an unchanged value still renders and signals.
void CanvasDocument::setBrightness(int brightness) {
    m_effects.brightness = std::clamp(brightness, 0, 200);
    renderWithWriteBack();
    Q_EMIT effectsChanged();
}

// The pointer to member lets the three on/off effects share one path. Setting a switch to its
// present value costs no rendering and sends no signal.
void CanvasDocument::setSwitch(bool EffectSettings::*effect, bool on) {
    if (on == m_effects.*effect)
        return;
    m_effects.*effect = on;
    renderWithWriteBack();
    Q_EMIT effectsChanged();
}

void CanvasDocument::resetEffects() {
    m_effects = EffectSettings();
    renderWithWriteBack();
    Q_EMIT effectsChanged();
}

void CanvasDocument::setInverted(bool on) {
    setSwitch(&EffectSettings::inverted, on);
}

void CanvasDocument::setMirrored(bool on) {
    setSwitch(&EffectSettings::mirrored, on);
}

void CanvasDocument::setFlipped(bool on) {
    setSwitch(&EffectSettings::flipped, on);
}

// The canvas surface is not marked stale here: it copies the picture unscaled from the top-left,
// so the fit affects only pictureRect and what renderShown draws.
void CanvasDocument::setStretch(bool on) {
    if (on == m_stretch)
        return;
    m_stretch = on;
    Q_EMIT fitChanged();
}

void CanvasDocument::setProportional(bool on) {
    if (on == m_proportional)
        return;
    m_proportional = on;
    Q_EMIT fitChanged();
}

QRect CanvasDocument::pictureRect() const {
    return FitRule::pictureRect(m_picture.size(), m_canvasSize, m_stretch, m_proportional);
}

// The new size is stored and the surface marked stale before the size signals go out, so a
// listener that asks for the surface gets it at the new size. A request for (-5, 30) gives (0,
// 30).
void CanvasDocument::setCanvasSize(QSize size) {
    // A handle dragged past the canvas's left or top edge asks for less than nothing.
    size = size.expandedTo(QSize(0, 0));
    if (size == m_canvasSize)
        return;
    m_canvasSize = size;
    markCanvasSurfaceStale();
    Q_EMIT canvasSizeChanged(size);
    Q_EMIT titleChanged();
}

QImage CanvasDocument::renderShown() const {
    return renderShown(m_picture.graphic(), pictureRect(), m_canvasSize);
}

// Works from its arguments alone, which lets prepareOpen use it for a graphic the document does
// not hold yet. A canvas with a zero side gives a null image, returned before a painter is opened
// on it.
QImage CanvasDocument::renderShown(const Graphic* graphic, const QRect& rect, QSize canvasSize) {
    QImage shown(canvasSize, BitmapGraphic::DisplayFormat);
    if (shown.isNull())
        return shown;
    shown.fill(Qt::white);
    if (graphic) {
        QPainter painter(&shown);
        graphic->draw(painter, rect);
    }
    return shown;
}

void CanvasDocument::setPicture(QImage bitmap) {
    m_picture.setBitmap(std::move(bitmap));
}

void CanvasDocument::setPicture(BitmapGraphic bitmap) {
    m_picture.setBitmap(std::move(bitmap));
}

// Hands back what the picture held before, so the caller decides where a possibly large graphic is
// freed.
std::unique_ptr<Graphic> CanvasDocument::setPicture(std::unique_ptr<Graphic> graphic) {
    return m_picture.setGraphic(std::move(graphic));
}

void CanvasDocument::clearPicture() {
    m_picture.clear();
}

void CanvasDocument::drawOnPicture(const std::function<void(QPainter&)>& operation) {
    drawingSurface().draw(operation);
}

void CanvasDocument::discardPictureUnlessBitmap() {
    if (!m_picture.isBitmap())
        m_picture.setBitmap(QImage());
}

void CanvasDocument::newPicture() {
    m_openedAtCanvasSize = true;
    // No rendering: the picture the effects would render goes at once.
    m_effects = EffectSettings();
    Q_EMIT effectsChanged();
    m_picture.clear();
    setFileName(UntitledName);
}

::Picture& CanvasDocument::drawingSurface() {
    // An empty bitmap (a canvas resized to nothing and back) is drawn on like no graphic at all,
    // so strokes never vanish into a bitmap without pixels.
    const bool emptyBitmap =
        m_picture.isBitmap() && m_picture.bitmap().isNull() && !m_canvasSize.isEmpty();
    // Setting the bitmap here counts as a picture change and can mark the canvas surface stale,
    // even in the middle of a refill.
    if (!m_picture.hasGraphic() || emptyBitmap)
        m_picture.setBitmap(BitmapGraphic::whiteImage(m_canvasSize.width(), m_canvasSize.height()));
    m_picture.drawableBitmap();
    return m_picture;
}

// A picture that is not a bitmap leaves an empty restore point, and captureLike then falls back to
// the display's format.
void CanvasDocument::keepPictureAsRestorePoint() {
    const BitmapGraphic* bitmap = m_picture.asBitmap();
    m_restorePoint = bitmap ? *bitmap : BitmapGraphic();
}

// Only sets the flag; the refill waits for the next canvasSurface call, so several changes in a
// row cost one refill.
void CanvasDocument::markCanvasSurfaceStale() {
    m_surfaceStale = true;
    Q_EMIT canvasChanged();
}

void CanvasDocument::refillCanvasSurface() {
    const auto refill = [this] {
        const QImage picture = drawingSurface().bitmap();
        m_surface = BitmapGraphic::whiteImage(m_canvasSize.width(), m_canvasSize.height());
        if (m_surface.isNull())
            return;
        QPainter painter(&m_surface);
        // Copied one to one from the top-left: a picture larger than the canvas is cut, and a
        // smaller one leaves white around it.
        painter.drawImage(0, 0, picture, 0, 0, m_canvasSize.width(), m_canvasSize.height());
    };
    try {
        refill();
    } catch (...) {
        // The picture holds a graphic that cannot be drawn on: rendered with every effect off it
        // becomes a bitmap, and the refill then succeeds.
        resetEffects();
        try {
            refill();
        } catch (...) {
            m_surface = BitmapGraphic::whiteImage(m_canvasSize.width(), m_canvasSize.height());
        }
    }
    // The refill may itself change the picture (a white bitmap for an empty one); the surface
    // shows that result already.
    m_surfaceStale = false;
    Q_EMIT canvasSurfaceRefilled();
}

// The reference is to the live surface, whose pixels change with later drawing or a refill. A
// caller that changes the picture while using them needs a copy, as finishStroke takes.
const QImage& CanvasDocument::canvasSurface() {
    if (m_surfaceStale)
        refillCanvasSurface();
    return m_surface;
}

// The stroke preview is laid over a separate image, so it never becomes part of the surface.
QImage CanvasDocument::canvasImage() {
    QImage canvas = BitmapGraphic::whiteImage(m_canvasSize.width(), m_canvasSize.height());
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.drawImage(0, 0, canvasSurface());
    if (!m_strokePreview.isNull())
        painter.drawImage(0, 0, m_strokePreview);
    return canvas;
}

// The surface comes first because its refill may replace the picture, for example an empty one by
// a white bitmap. Kept before that, the restore point would hold no pixels.
void CanvasDocument::beginStroke() {
    canvasSurface();
    keepPictureAsRestorePoint();
}

// Strokes gather in m_surface alone until finishStroke copies them to the picture. That is why
// only the signal is sent here: marking the surface stale would refill it from the picture and
// lose them.
void CanvasDocument::drawOnCanvas(const std::function<void(QPainter&)>& operation) {
    canvasSurface();
    if (!m_surface.isNull()) {
        QPainter painter(&m_surface);
        operation(painter);
    }
    Q_EMIT canvasChanged();
}

void CanvasDocument::setStrokePreview(QImage preview) {
    m_strokePreview = std::move(preview);
    Q_EMIT canvasChanged();
}

void CanvasDocument::discardStrokeDrawing() {
    markCanvasSurfaceStale();
}

// The whole surface goes back at the top-left. Source mode replaces pixels instead of blending
// them, and parts of the picture beyond the canvas stay as they were.
void CanvasDocument::finishStroke() {
    const QImage stroke = canvasSurface();
    drawingSurface().draw([&stroke](QPainter& picture) {
        picture.setCompositionMode(QPainter::CompositionMode_Source);
        picture.drawImage(0, 0, stroke);
    });
}

namespace {

// A capture of the canvas as the next restore point: in the present restore point's format while
// that holds every colour the capture shows.
BitmapGraphic captureLike(const QImage& capture, const BitmapGraphic& restorePoint) {
    return restorePoint.image().isNull()
               ? BitmapGraphic(capture.convertToFormat(BitmapGraphic::DisplayFormat))
               : BitmapGraphic::inFormatOf(capture, restorePoint);
}

} // namespace

void CanvasDocument::keepCaptureAsRestorePoint(const QImage& capture) {
    m_restorePoint = captureLike(capture, m_restorePoint);
}

void CanvasDocument::captureCanvas(Shown shown) {
    // The restore point the capture replaces may be picture-sized.
    BitmapGraphic replaced = m_restorePoint;
    keepCaptureAsRestorePoint(shown == Shown::Canvas ? canvasImage() : renderShown());
    releaseInBackground(std::move(replaced));
}

// Only the dragged dimension follows the canvas. With a 300 by 200 picture on a 400 by 300 canvas,
// a horizontal resize to 500 makes the picture 500 by 200. The width is read back from
// m_canvasSize, not from length, because setCanvasSize raises negative values to 0.
void CanvasDocument::resizeCanvas(Qt::Orientation edge, int length) {
    keepPictureAsRestorePoint();
    const QImage& kept = m_restorePoint.image();
    if (edge == Qt::Horizontal) {
        setCanvasSize(QSize(length, m_canvasSize.height()));
        m_restorePoint.setImage(BitmapGraphic::resized(kept, m_canvasSize.width(), kept.height()));
    } else {
        setCanvasSize(QSize(m_canvasSize.width(), length));
        m_restorePoint.setImage(BitmapGraphic::resized(kept, kept.width(), m_canvasSize.height()));
    }
    m_picture.setBitmap(m_restorePoint);
}

// The present picture is not kept in exchange, so a second call does not bring it back.
void CanvasDocument::restore() {
    m_picture.setBitmap(m_restorePoint);
}

CanvasDocument::OpenStart CanvasDocument::openStart(bool atCanvasSize, bool stretch) const {
    return {m_canvasSize, m_restorePoint, atCanvasSize, stretch, m_proportional};
}

// Does the costly part of opening from start alone, without touching the document; adoptOpen then
// installs the result. The graphic must not be null. When it does not keep its own size, it is
// drawn fitted onto the canvas, and those pixels serve as both picture and restore point.
CanvasDocument::OpenedPicture CanvasDocument::prepareOpen(std::unique_ptr<Graphic> graphic,
                                                          const OpenStart& start) {
    OpenedPicture opened;
    opened.stretch = start.stretch;
    if (!start.keepsOwnSize()) {
        const QRect rect = FitRule::pictureRect(graphic->size(), start.canvasSize, start.stretch,
                                                start.proportional);
        opened.restorePoint =
            captureLike(renderShown(graphic.get(), rect, start.canvasSize), start.restorePoint);
        opened.picture = std::make_unique<BitmapGraphic>(opened.restorePoint);
        return opened;
    }
    opened.restorePoint = start.restorePoint;
    opened.restorePoint.setImage(
        BitmapGraphic::resized(start.restorePoint.image(), graphic->width(), graphic->height()));
    if (graphic->kind() == Graphic::Kind::Bitmap) {
        opened.picture = std::move(graphic);
    } else {
        opened.picture = std::make_unique<BitmapGraphic>(
            EffectRenderer::render(BitmapGraphic::fromGraphic(*graphic), EffectSettings()));
        // Moved only after the rendering above has read it. A source is set just on this path,
        // which is how adoptOpen tells a rendered picture from a plain bitmap.
        opened.source = std::move(graphic);
    }
    return opened;
}

// Swaps the prepared parts in and returns the ones they replace, so the caller controls when those
// are freed. The effects are reset without rendering, since the prepared picture is already
// complete.
CanvasDocument::OpenedPicture CanvasDocument::adoptOpen(OpenedPicture opened) {
    OpenedPicture replaced;
    replaced.stretch = m_stretch;
    replaced.restorePoint = std::exchange(m_restorePoint, std::move(opened.restorePoint));
    m_effects = EffectSettings();
    Q_EMIT effectsChanged();
    setStretch(opened.stretch);
    const bool rendered = opened.source != nullptr;
    // Set before the picture: for a plain bitmap the source is null here, and the picture change
    // below then fills it through onPictureChanged.
    replaced.source = m_sourcePicture.setGraphic(std::move(opened.source));
    if (rendered) {
        // The picture holds the source's rendering: the source stays the file's graphic.
        const FlagScope rendering(m_rendering);
        replaced.picture = m_picture.setGraphic(std::move(opened.picture));
    } else {
        replaced.picture = m_picture.setGraphic(std::move(opened.picture));
    }
    return replaced;
}

void CanvasDocument::setFileName(const QString& name) {
    if (name == m_fileName)
        return;
    m_fileName = name;
    Q_EMIT titleChanged();
}

QString CanvasDocument::defaultBmpName() const {
    return FileNameRules::withExtension(m_fileName, QStringLiteral(".bmp"));
}

QString CanvasDocument::defaultJpgName() const {
    return FileNameRules::withExtension(m_fileName, QStringLiteral(".jpg"));
}
