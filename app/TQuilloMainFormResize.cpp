// The main window's canvas resizing: the two edge sliders and the corner size handle.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "canvas/BitmapGraphic.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "widgets/ImageSlider.h"
#include "widgets/SizeHandle.h"

#include <QCursor>
#include <algorithm>

void TQuilloMainForm::connectResizeControls() {
    for (ImageSlider* slider : {SliderX, SliderY})
        connect(slider, &ImageSlider::changed, this,
                QuilloApplication::guarded([this, slider] { SliderXChanged(slider); }));
    SizePanel->onMouseDown = QuilloApplication::guarded([this] { SizePanelMouseDown(); });
    SizePanel->onMouseMove = QuilloApplication::guarded([this] { SizePanelMouseMove(); });
    SizePanel->onMouseUp = QuilloApplication::guarded([this] { SizePanelMouseUp(); });
}

void TQuilloMainForm::setCanvasSize(int width, int height) {
    // A handle dragged past the canvas's left or top edge asks for less than nothing.
    MainPanel->resize(std::max(width, 0), std::max(height, 0));
}

void TQuilloMainForm::SliderXChanged(QObject* sender) {
    // The overlay's refill turns a picture that briefly holds no bitmap into one first.
    MyPaintBox->surface();
    ScratchBitmap = MyImage->Picture().bitmap();
    if (sender == SliderX) {
        setCanvasSize(SliderX->position(), MainPanel->height());
        ScratchBitmap =
            BitmapGraphic::resized(ScratchBitmap, MainPanel->width(), ScratchBitmap.height());
        SliderX->setToolTip(QStringLiteral("넓이: ") + QString::number(SliderX->position()));
    } else {
        setCanvasSize(MainPanel->width(), SliderY->position());
        ScratchBitmap =
            BitmapGraphic::resized(ScratchBitmap, ScratchBitmap.width(), MainPanel->height());
        SliderY->setToolTip(QStringLiteral("높이: ") + QString::number(SliderY->position()));
    }
    MyImage->Picture().setBitmap(ScratchBitmap);
    SizePanel->move(MainPanel->width(), MainPanel->height());
    UpdateTitles();
}

void TQuilloMainForm::SizePanelMouseDown() {
    SizeHandleDragging = true;
    SizeHandleCursorPos = QCursor::pos();
}

void TQuilloMainForm::SizePanelMouseMove() {
    if (!SizeHandleDragging)
        return;
    const QPoint cursor = QCursor::pos();
    QPoint& last = SizeHandleCursorPos;

    // Width first; a step past 400 puts the cursor back and keeps the width.
    const int left = SizePanel->x() + (cursor.x() - last.x());
    if (left > 400) {
        QCursor::setPos(last);
    } else {
        SizePanel->move(left, SizePanel->y());
        last.setX(cursor.x());
        setCanvasSize(left, MainPanel->height());
        SliderX->setPosition(MainPanel->width());
        UpdateTitles();
    }

    const int top = SizePanel->y() + (cursor.y() - last.y());
    if (top > 220) {
        QCursor::setPos(last);
    } else {
        SizePanel->move(SizePanel->x(), top);
        last.setY(cursor.y());
        setCanvasSize(MainPanel->width(), top);
        SliderY->setPosition(MainPanel->height());
        UpdateTitles();
    }
}

void TQuilloMainForm::SizePanelMouseUp() {
    if (SizeHandleDragging) {
        // The sliders hold the new size; width first, then height.
        SizeHandleDragging = false;
        SliderXChanged(SliderX);
        SliderXChanged(SliderY);
    }
    SizeHandleDragging = false;
}
