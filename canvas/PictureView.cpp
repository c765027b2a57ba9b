/*
 * Keeps two pictures in step: the shown one, and a source from which brightness, inversion,
 * mirroring and flipping are rendered anew. A change to the shown picture reaches
 * HandlePictureChange, which copies it to the source, schedules a repaint and emits
 * pictureChanged. An effect setter stores its setting and renders the source into the shown
 * picture; mRendering is set meanwhile, so the result does not become the new source. Stretching
 * and proportion change only the rectangle the picture is drawn in, not its pixels.
 */
#include "canvas/PictureView.h"

#include "base/QuilloError.h"
#include "canvas/FitRule.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPainter>

namespace {

// Sets a flag for a scope and clears it on every way out, exceptions included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~FlagScope() { mFlag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& mFlag;
};

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Windowless in spirit: it paints only where the picture reaches and takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    mPicture.setOnChange([this] { HandlePictureChange(); });
}

// The callback captures this, so it is removed before the members it uses are destroyed;
// mDestroying makes RenderEffects return at once from here on.
PictureView::~PictureView() {
    mDestroying = true;
    mPicture.setOnChange({});
}

void PictureView::HandlePictureChange() {
    // A rendering's own result must not be copied: the next effect would then work on pixels that
    // already carry the effects. The copy comes before the signal, so listeners find both pictures
    // in step.
    if (!mRendering)
        mSourcePicture.assign(mPicture);
    update();
    Q_EMIT pictureChanged();
}

void PictureView::RenderEffects() {
    // A setter called while a rendering runs, or inside the scope in Reset, therefore stores its
    // setting without rendering it.
    if (mRendering || mDestroying)
        return;
    FlagScope rendering(mRendering);

    QImage working;
    if (const Graphic* graphic = mSourcePicture.graphic()) {
        if (graphic->kind() == Graphic::Kind::Bitmap) {
            working = static_cast<const BitmapGraphic*>(graphic)->image();
        } else if (!graphic->size().isEmpty()) {
            // Other kinds become pixels at their natural size over white.
            working = BitmapGraphic::whiteImage(graphic->width(), graphic->height());
            QPainter painter(&working);
            graphic->draw(painter, QRect(QPoint(0, 0), graphic->size()));
        }
    }
    QImage rendered = EffectRenderer::render(working, mSettings);
    if (mWriteBack)
        mPicture.setBitmap(std::move(rendered));
}

void PictureView::renderWithWriteBack() {
    FlagScope writeBack(mWriteBack);
    RenderEffects();
}

void PictureView::setBrightness(int brightness) {
    // Out-of-range values are pulled in: 250 is stored as 200 and -5 as 0.
    mSettings.brightness = std::clamp(brightness, 0, 200);
    renderWithWriteBack();
}

void PictureView::setInverted(bool on) {
    if (on == mSettings.inverted)
        return;
    mSettings.inverted = on;
    renderWithWriteBack();
}

void PictureView::setMirrored(bool on) {
    if (on == mSettings.mirrored)
        return;
    mSettings.mirrored = on;
    renderWithWriteBack();
}

void PictureView::setFlipped(bool on) {
    if (on == mSettings.flipped)
        return;
    mSettings.flipped = on;
    renderWithWriteBack();
}

void PictureView::setStretch(bool on) {
    if (on == mStretch)
        return;
    mStretch = on;
    update();
}

void PictureView::setProportional(bool on) {
    if (on == mProportional)
        return;
    mProportional = on;
    update();
}

::Picture& PictureView::Canvas() {
    // An empty bitmap (a canvas resized to nothing and back) is drawn on like no graphic at all,
    // so strokes never vanish into a bitmap without pixels.
    const bool emptyBitmap = mPicture.isBitmap() && mPicture.bitmap().isNull() && !size().isEmpty();
    if (!mPicture.hasGraphic() || emptyBitmap)
        mPicture.setBitmap(BitmapGraphic::whiteImage(width(), height()));
    if (!mPicture.isBitmap())
        throw InvalidOperationError(
            QStringLiteral("Can only modify an image if it contains a bitmap"));
    return mPicture;
}

QRect PictureView::PictureRect() const {
    return FitRule::pictureRect(mPicture.size(), size(), mStretch, mProportional);
}

void PictureView::Refresh() {
    repaint();
}

void PictureView::Reset() {
    {
        // With mRendering set, the four setters change only the settings. The single assign below
        // then brings back the source pixels, in place of up to four renderings.
        FlagScope rendering(mRendering);
        setBrightness(100);
        setInverted(false);
        setFlipped(false);
        setMirrored(false);
    }
    mPicture.assign(mSourcePicture);
}

void PictureView::FadeIn() {
    // Takes 51 steps (0, 2, ... 100), each rendered from the source. Handling events after each
    // step lets the scheduled repaint happen before the next one.
    for (int b = 0; b <= 100; b += 2) {
        setBrightness(b);
        QCoreApplication::processEvents();
    }
}

void PictureView::FadeOut() {
    for (int b = 100; b >= 0; b -= 2) {
        setBrightness(b);
        QCoreApplication::processEvents();
    }
}

QImage PictureView::renderShown() const {
    QImage shown(size(), BitmapGraphic::DisplayFormat);
    if (shown.isNull())
        return shown;
    shown.fill(Qt::white);
    if (const Graphic* graphic = mPicture.graphic()) {
        QPainter painter(&shown);
        graphic->draw(painter, PictureRect());
    }
    return shown;
}

void PictureView::paintEvent(QPaintEvent*) {
    const Graphic* graphic = mPicture.graphic();
    if (!graphic)
        return;
    QPainter painter(this);
    graphic->draw(painter, PictureRect());
}
