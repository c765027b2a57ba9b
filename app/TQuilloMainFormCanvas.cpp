// The main window's canvas handlers: effects, New, capture, undo and the clipboard.
#include "app/TQuilloMainForm.h"

#include "canvas/BitmapGraphic.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "files/codecs/PictureFileCodec.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSlider>
#include <QUrl>

// Feeds effect settings and bitmaps into the picture view and takes pixels back out of the canvas.
// ApplyPictureEffects handles one control at a time, chosen by sender, or resets them all, as New
// does before it empties the picture. renderCanvas paints what the canvas shows,
// CaptureCanvasFromScreen keeps that in the shared ScratchBitmap, and RestorePictureFromScratch
// hands it to the picture, so a capture has to come before a restore. Copy and paste exchange the
// picture's bitmap with the clipboard without going through ScratchBitmap.
void TQuilloMainForm::ApplyPictureEffects(bool reset, QObject* sender) {
    if (reset) {
        // Each control whose state really changes runs its own handler here.
        InvertedCheckBox->setChecked(false);
        MirroredCheckBox->setChecked(false);
        FlippedCheckBox->setChecked(false);
        BrightSlider->setValue(100);
        // A control already at its default emits no change and runs no handler, so the view is
        // also set directly.
        MyImage->setInverted(InvertedCheckBox->isChecked());
        MyImage->setMirrored(MirroredCheckBox->isChecked());
        MyImage->setFlipped(FlippedCheckBox->isChecked());
        // Brightness always renders, so a reset always leaves a bitmap in the picture.
        MyImage->setBrightness(BrightSlider->value());
    } else if (sender == InvertedCheckBox) {
        MyImage->setInverted(InvertedCheckBox->isChecked());
    } else if (sender == MirroredCheckBox) {
        MyImage->setMirrored(MirroredCheckBox->isChecked());
    } else if (sender == FlippedCheckBox) {
        MyImage->setFlipped(FlippedCheckBox->isChecked());
    } else if (sender == BrightSlider) {
        MyImage->setBrightness(BrightSlider->value());
    }
    BrightSlider->setToolTip(QStringLiteral("밝기(") + QString::number(BrightSlider->value()) +
                             QStringLiteral("): Shift+9"));
}

void TQuilloMainForm::InvertedCheckBoxClick(QObject* sender) {
    ApplyPictureEffects(false, sender);
}

void TQuilloMainForm::NewButtonClick() {
    // AddFileListEntry stores this flag with each entry, so a drawing saved after New is listed as
    // one to open at canvas size.
    OpenAtCanvasSize = true;
    // The reset has to come before the clear: its brightness step leaves a bitmap in the picture,
    // which the clear then removes.
    ApplyPictureEffects(true, nullptr);
    MyImage->Picture().clear();
    CurrentFileName = UntitledName;
    UpdateTitles();
}

QImage TQuilloMainForm::renderCanvas() {
    QImage canvas = BitmapGraphic::whiteImage(MainPanel->width(), MainPanel->height());
    // QPainter cannot paint on a null image. Callers get the null back and have to test for it.
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    if (MyPaintBox->isVisible()) {
        painter.drawImage(0, 0, MyPaintBox->surface());
        if (!MyPaintBox->preview().isNull())
            painter.drawImage(0, 0, MyPaintBox->preview());
    } else {
        painter.drawImage(0, 0, MyImage->renderShown());
    }
    return canvas;
}

void TQuilloMainForm::CaptureCanvasFromScreen() {
    AnchorPoint = mapToGlobal(QPoint(0, 0));
    // The capture keeps the pixel format the scratch bitmap has, as a size change would.
    const QImage::Format format =
        ScratchBitmap.isNull() ? BitmapGraphic::DisplayFormat : ScratchBitmap.format();
    const QList<QRgb> palette = ScratchBitmap.colorTable();
    QImage capture = renderCanvas();
    // A null capture is stored as well, which is how saveCapturedCanvas learns that the canvas has
    // no pixels. A scratch bitmap of 1 bit per pixel is replaced by an Indexed8 one that keeps its
    // colour table.
    if (capture.isNull() || format == capture.format())
        ScratchBitmap = capture;
    else if (format == QImage::Format_Indexed8 || ScratchBitmap.depth() < 8)
        ScratchBitmap =
            capture.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
    else
        ScratchBitmap = capture.convertToFormat(format);
}

void TQuilloMainForm::RestorePictureFromScratch() {
    // After the capture of an empty canvas ScratchBitmap is null, and the picture then gets a null
    // bitmap.
    MyImage->Picture().setBitmap(ScratchBitmap);
}

void TQuilloMainForm::CopyPictureToClipboard() {
    ::Picture& picture = MyImage->Picture();
    if (!picture.isBitmap())
        picture.setBitmap(QImage());
    const QImage bitmap = picture.bitmap();
    if (bitmap.isNull())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setImage(bitmap);
}

void TQuilloMainForm::PastePictureFromClipboard() {
    try {
        ::Picture& picture = MyImage->Picture();
        if (!picture.isBitmap())
            picture.setBitmap(QImage());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            return;
        if (data->hasImage()) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            // Image data takes precedence over a copied file: when it is unreadable or too large
            // the paste ends here, without trying the URLs.
            if (image.isNull() || !BitmapGraphic::withinLimits(image.size()))
                return;
            picture.setBitmap(BitmapGraphic::fromForeignImage(image));
        } else if (data->hasUrls() && data->urls().size() == 1 &&
                   data->urls().first().isLocalFile()) {
            // A picture file copied in a file manager, decoded as an open at image size would.
            const auto graphic = PictureFileCodec::decode(data->urls().first().toLocalFile());
            const QImage image =
                BitmapGraphic::fromForeignImage(BitmapGraphic::fromGraphic(*graphic));
            if (!image.isNull())
                picture.setBitmap(image);
        }
    } catch (...) {
        // Whatever the clipboard holds, a failed paste leaves the picture as it is.
    }
}
