#include "canvas/PictureView.h"

#include "canvas/FitRule.h"
#include "canvas/QuilloError.h"

#include <algorithm>

#include <QPainter>

namespace {

// Sets a flag for a scope and clears it on every way out, exceptions included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Windowless in spirit: it paints only where the picture reaches and takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picture.setOnChange([this] { onPictureChanged(); });
}

PictureView::~PictureView() {
    m_destroying = true;
    m_picture.setOnChange({});
}

void PictureView::onPictureChanged() {
    if (!m_rendering)
        m_sourcePicture.assign(m_picture);
    update();
    Q_EMIT pictureChanged();
}

void PictureView::renderEffects() {
    if (m_rendering || m_destroying)
        return;
    FlagScope rendering(m_rendering);

    QImage working;
    if (const Graphic* graphic = m_sourcePicture.graphic()) {
        if (graphic->kind() == Graphic::Kind::Bitmap) {
            working = static_cast<const BitmapGraphic*>(graphic)->image();
        } else if (!graphic->size().isEmpty()) {
            // Other kinds become pixels at their natural size over white.
            working = BitmapGraphic::whiteImage(graphic->width(), graphic->height());
            QPainter painter(&working);
            graphic->draw(painter, QRect(QPoint(0, 0), graphic->size()));
        }
    }
    QImage rendered = EffectRenderer::render(working, m_settings);
    if (m_writeBack)
        m_picture.setBitmap(std::move(rendered));
}

void PictureView::renderWithWriteBack() {
    FlagScope writeBack(m_writeBack);
    renderEffects();
}

void PictureView::setBrightness(int brightness) {
    m_settings.brightness = std::clamp(brightness, 0, 200);
    renderWithWriteBack();
}

void PictureView::setInverted(bool on) {
    if (on == m_settings.inverted)
        return;
    m_settings.inverted = on;
    renderWithWriteBack();
}

void PictureView::setMirrored(bool on) {
    if (on == m_settings.mirrored)
        return;
    m_settings.mirrored = on;
    renderWithWriteBack();
}

void PictureView::setFlipped(bool on) {
    if (on == m_settings.flipped)
        return;
    m_settings.flipped = on;
    renderWithWriteBack();
}

void PictureView::setStretch(bool on) {
    if (on == m_stretch)
        return;
    m_stretch = on;
    update();
}

void PictureView::setProportional(bool on) {
    if (on == m_proportional)
        return;
    m_proportional = on;
    update();
}

::Picture& PictureView::drawingSurface() {
    // An empty bitmap (a canvas resized to nothing and back) is drawn on like no graphic at all,
    // so strokes never vanish into a bitmap without pixels.
    const bool emptyBitmap =
        m_picture.isBitmap() && m_picture.bitmap().isNull() && !size().isEmpty();
    if (!m_picture.hasGraphic() || emptyBitmap)
        m_picture.setBitmap(BitmapGraphic::whiteImage(width(), height()));
    if (!m_picture.isBitmap())
        throw InvalidOperationError(
            QStringLiteral("Can only modify an image if it contains a bitmap"));
    return m_picture;
}

QRect PictureView::pictureRect() const {
    return FitRule::pictureRect(m_picture.size(), size(), m_stretch, m_proportional);
}

void PictureView::refresh() {
    repaint();
}

QImage PictureView::renderShown() const {
    QImage shown(size(), BitmapGraphic::DisplayFormat);
    if (shown.isNull())
        return shown;
    shown.fill(Qt::white);
    if (const Graphic* graphic = m_picture.graphic()) {
        QPainter painter(&shown);
        graphic->draw(painter, pictureRect());
    }
    return shown;
}

void PictureView::paintEvent(QPaintEvent*) {
    const Graphic* graphic = m_picture.graphic();
    if (!graphic)
        return;
    QPainter painter(this);
    graphic->draw(painter, pictureRect());
}
