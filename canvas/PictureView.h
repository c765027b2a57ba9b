#pragma once

#include "canvas/EffectRenderer.h"
#include "canvas/Picture.h"

#include <QWidget>

// The picture view of the canvas: holds the picture the user edits, shows it with its fit rule and
// renders the four effects from a second copy, the source picture.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    ::Picture& picture() { return m_picture; }
    const ::Picture& picture() const { return m_picture; }
    const ::Picture& sourcePicture() const { return m_sourcePicture; }

    int brightness() const { return m_settings.brightness; }
    bool isInverted() const { return m_settings.inverted; }
    bool isMirrored() const { return m_settings.mirrored; }
    bool isFlipped() const { return m_settings.flipped; }
    // Brightness always renders; the switches render only when they change.
    void setBrightness(int brightness);
    void setInverted(bool on);
    void setMirrored(bool on);
    void setFlipped(bool on);

    bool isStretched() const { return m_stretch; }
    bool isProportional() const { return m_proportional; }
    void setStretch(bool on);
    void setProportional(bool on);

    bool isRendering() const { return m_rendering; }
    bool isWritingBack() const { return m_writeBack; }

    // The drawing surface: a picture that holds a bitmap. With no graphic a white bitmap of the
    // view's size is created; any other kind of graphic throws InvalidOperationError.
    ::Picture& drawingSurface();

    QRect pictureRect() const;
    // Repaints at once, so the screen shows the present rendering when this returns.
    void refresh();

    // What the view shows in its area: white, then the picture scaled into its fit rectangle.
    QImage renderShown() const;

Q_SIGNALS:
    // Every change of the picture (after the source picture has followed it).
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderEffects();
    void renderWithWriteBack();
    void onPictureChanged();

    ::Picture m_picture;
    ::Picture m_sourcePicture;
    EffectSettings m_settings;
    bool m_rendering = false;
    bool m_writeBack = false;
    bool m_stretch = false;
    bool m_proportional = false;
    bool m_destroying = false;
};
