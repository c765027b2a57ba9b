// The main window's drawing handlers: strokes on the overlay, pen width, pen colour.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "canvas/DrawingTool.h"
#include "canvas/GdiShapes.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "widgets/ColorPanel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyledItemDelegate>

namespace {

// The brush list's items are 15 pixels high, like its symbol font.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), mHeight(height) {}
    // Only the height is replaced; the width still comes from the style's own measurement of the
    // item.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), mHeight};
    }

private:
    int mHeight;
};

} // namespace

void TQuilloMainForm::connectToolControls() {
    // This signal follows typed text, list choices and setEditText alike, so the handler is
    // entered again when it puts the old number back itself.
    connect(PenWidthComboBox, &QComboBox::editTextChanged, this,
            QuilloApplication::guarded([this] { PenWidthComboBoxChange(); }));
    connect(ColorPanel, &ColorPanel::colorChanged, this,
            QuilloApplication::guarded([this] { ColorPanelColorChange(); }));
    // A combo box does not take ownership of its delegate; as its child object the delegate is
    // deleted along with it.
    BrushStyleComboBox->setItemDelegate(new FixedHeightDelegate(15, BrushStyleComboBox));
    BrushStyleComboBox->view()->setFont(BrushStyleComboBox->font());

    MyPaintBox->onMouseDown = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        QuilloApplication::runGuarded(
            [&] { MyPaintBoxMouseDown(e->button(), e->buttons(), p.x(), p.y()); });
    };
    MyPaintBox->onMouseMove = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        QuilloApplication::runGuarded([&] { MyPaintBoxMouseMove(e->buttons(), p.x(), p.y()); });
    };
    MyPaintBox->onMouseUp = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        QuilloApplication::runGuarded(
            [&] { MyPaintBoxMouseUp(e->button(), e->buttons(), p.x(), p.y()); });
    };
    MyPaintBox->onClick = [this] { QuilloApplication::runGuarded([this] { MyPaintBoxClick(); }); };
}

// With none of the four buttons checked the tool is Line. Since each event creates its own tool,
// whatever a stroke must remember between events lives elsewhere: AnchorPoint and ScratchBitmap in
// the form, penPosition in the paint box.
std::unique_ptr<DrawingTool> TQuilloMainForm::currentTool() const {
    // The radio buttons are the tool: read afresh at every event.
    using Kind = DrawingTool::Kind;
    if (EllipseRadioButton->isChecked())
        return DrawingTool::create(Kind::Ellipse);
    if (RectangleRadioButton->isChecked())
        return DrawingTool::create(Kind::Rectangle);
    if (FillRectRadioButton->isChecked())
        return DrawingTool::create(Kind::FillRect);
    if (FillColorRadioButton->isChecked())
        return DrawingTool::create(Kind::FillColor);
    return DrawingTool::create(Kind::Line);
}

void TQuilloMainForm::MyPaintBoxMouseDown(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    // Any button starts a stroke.
    AnchorPoint = QPoint(x, y);
    OverlayPen& pen = MyPaintBox->pen;
    // An index outside the range, such as -1 for no selection, leaves the pen with the style it
    // had; the brush pattern below works the same way.
    if (PenStyleComboBox->currentIndex() >= 0 && PenStyleComboBox->currentIndex() <= 6)
        pen.penStyle = PenStyleComboBox->currentIndex();
    if (BrushStyleComboBox->currentIndex() >= 0 && BrushStyleComboBox->currentIndex() <= 7)
        pen.brushPattern = BrushStyleComboBox->currentIndex();
    MyPaintBox->penPosition = QPoint(x, y);
    // The undo snapshot; the copy shares pixels until one side is drawn on.
    ScratchBitmap = MyImage->Picture().bitmap();

    QPainter overlay(&MyPaintBox->surfaceForDrawing());
    // The painter is still open when update() follows, which is harmless because update() only
    // schedules the repaint.
    currentTool()->press(overlay, pen, QPoint(x, y), MyPaintBox->size(),
                         ColorPanel->selectedColor());
    MyPaintBox->update();
}

void TQuilloMainForm::MyPaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y) {
    // A stroke begun with another button therefore draws at press and release only, with nothing
    // in between.
    if (!(buttons & Qt::LeftButton))
        return;
    const auto tool = currentTool();
    if (tool->drawsFreehand()) {
        {
            QPainter overlay(&MyPaintBox->surfaceForDrawing());
            GdiShapes::line(overlay, MyPaintBox->pen, MyPaintBox->penPosition, QPoint(x, y));
        }
        // Each segment starts where the last one ended: a press at (10,10) and moves to (14,12)
        // and (20,15) draw (10,10)-(14,12), then (14,12)-(20,15).
        MyPaintBox->penPosition = QPoint(x, y);
        MyPaintBox->update();
        return;
    }
    DrawShapeTo(x, y, true);
}

// Whichever button is released, the shape from AnchorPoint to here is drawn into the overlay and
// the picture, for freehand tools too.
void TQuilloMainForm::MyPaintBoxMouseUp(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    DrawShapeTo(x, y, false);
}

void TQuilloMainForm::MyPaintBoxClick() {
    // Takes the focus away from a combo box, for one, once the user clicks on the drawing.
    if (!MainPanel->hasFocus())
        MainPanel->setFocus(Qt::MouseFocusReason);
}

void TQuilloMainForm::DrawShapeTo(int x, int y, bool preview) {
    const auto tool = currentTool();
    OverlayPen& pen = MyPaintBox->pen;
    const ColorValue selected = ColorPanel->selectedColor();
    if (preview) {
        // The shape shows on a layer above the overlay until the next move; the picture gets the
        // snapshot back, so nothing of the preview reaches it.
        QImage layer(MyPaintBox->size(), QImage::Format_ARGB32_Premultiplied);
        // An image of empty size is null and cannot be painted on; it is then handed over as it
        // is, just as the release does to clear the preview.
        if (!layer.isNull()) {
            // A new QImage holds uninitialised pixels, so it must be cleared before the shape goes
            // on.
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            tool->drawShape(painter, pen, AnchorPoint, QPoint(x, y), selected);
        }
        MyPaintBox->setPreview(layer);
        MyImage->Picture().setBitmap(ScratchBitmap);
        return;
    }
    MyPaintBox->setPreview(QImage());
    QImage& surface = MyPaintBox->surfaceForDrawing();
    {
        // The block ends the painter before the surface is copied; copying an image that is still
        // being painted on would force a full copy of its pixels.
        QPainter overlay(&surface);
        tool->drawShape(overlay, pen, AnchorPoint, QPoint(x, y), selected);
    }
    // The stroke becomes part of the picture: one change through the drawing surface.
    const QImage stroke = surface;
    MyImage->Canvas().draw([&stroke](QPainter& picture) {
        // Source mode replaces the picture's pixels, alpha included, instead of blending: a
        // half-transparent overlay pixel over solid red stays half-transparent and takes on no
        // red.
        picture.setCompositionMode(QPainter::CompositionMode_Source);
        picture.drawImage(0, 0, stroke);
    });
}

// Text that is no number, the empty string included, is replaced at once by the width in use: with
// width 5, typing "5a" brings back "5". A negative number stays in the box, but the pen keeps its
// width.
void TQuilloMainForm::PenWidthComboBoxChange() {
    OverlayPen& pen = MyPaintBox->pen;
    const int previous = pen.penWidth;
    bool isNumber = false;
    const int width = PenWidthComboBox->currentText().toInt(&isNumber);
    if (isNumber) {
        if (width >= 0)
            pen.penWidth = width; // no upper limit; a negative number is ignored
        return;
    }
    pen.penWidth = previous;
    // This calls the handler again before it returns; the text is now a number, so the inner call
    // ends in the branch above.
    PenWidthComboBox->setEditText(QString::number(previous));
}

void TQuilloMainForm::ColorPanelColorChange() {
    // Takes effect with the next line drawn, even in the middle of a stroke.
    MyPaintBox->pen.penColor = ColorPanel->selectedColor();
}
