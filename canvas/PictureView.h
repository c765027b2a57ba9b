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

    ::Picture& Picture() { return mPicture; }
    const ::Picture& Picture() const { return mPicture; }
    const ::Picture& SourcePicture() const { return mSourcePicture; }

    int Brightness() const { return mSettings.brightness; }
    bool Inverted() const { return mSettings.inverted; }
    bool Mirrored() const { return mSettings.mirrored; }
    bool Flipped() const { return mSettings.flipped; }
    // Brightness always renders; the switches render only when they change.
    void setBrightness(int brightness);
    void setInverted(bool on);
    void setMirrored(bool on);
    void setFlipped(bool on);

    bool Stretch() const { return mStretch; }
    bool Proportional() const { return mProportional; }
    void setStretch(bool on);
    void setProportional(bool on);

    bool Rendering() const { return mRendering; }
    bool WriteBack() const { return mWriteBack; }

    // The drawing surface: a picture that holds a bitmap. With no graphic a white bitmap of the
    // view's size is created; any other kind of graphic throws InvalidOperationError.
    ::Picture& Canvas();

    QRect PictureRect() const;
    // Repaints at once, so the screen shows the present rendering when this returns.
    void Refresh();
    void Reset();
    void FadeIn();
    void FadeOut();

    // What the view shows in its area: white, then the picture scaled into its fit rectangle.
    QImage renderShown() const;

Q_SIGNALS:
    // Every change of the picture (after the source picture has followed it).
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RenderEffects();
    void renderWithWriteBack();
    void HandlePictureChange();

    ::Picture mPicture;
    ::Picture mSourcePicture;
    EffectSettings mSettings;
    bool mRendering = false;
    bool mWriteBack = false;
    bool mStretch = false;
    bool mProportional = false;
    bool mDestroying = false;
};
