// The main window's drawing handlers: strokes on the overlay, pen width, pen colour.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "canvas/CanvasOverlay.h"
#include "canvas/DrawingTool.h"
#include "canvas/PictureView.h"
#include "canvas/ShapePainter.h"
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
        : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

} // namespace

void MainWindow::connectToolControls() {
    connect(m_penWidthBox, &QComboBox::editTextChanged, this,
            Application::guarded([this] { onPenWidthChanged(); }));
    connect(m_colorPanel, &ColorPanel::colorChanged, this,
            Application::guarded([this] { onColorChanged(); }));
    m_brushPatternBox->setItemDelegate(new FixedHeightDelegate(15, m_brushPatternBox));
    m_brushPatternBox->view()->setFont(m_brushPatternBox->font());

    m_overlay->onMouseDown = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Application::runGuarded([&] { onCanvasPressed(e->button(), e->buttons(), p.x(), p.y()); });
    };
    m_overlay->onMouseMove = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Application::runGuarded([&] { onCanvasMoved(e->buttons(), p.x(), p.y()); });
    };
    m_overlay->onMouseUp = [this](QMouseEvent* e) {
        const QPoint p = e->position().toPoint();
        Application::runGuarded([&] { onCanvasReleased(e->button(), e->buttons(), p.x(), p.y()); });
    };
    m_overlay->onClick = [this] { Application::runGuarded([this] { onCanvasClicked(); }); };
}

std::unique_ptr<DrawingTool> MainWindow::currentTool() const {
    // The radio buttons are the tool: read afresh at every event.
    using Kind = DrawingTool::Kind;
    if (m_ellipseToolButton->isChecked())
        return DrawingTool::create(Kind::Ellipse);
    if (m_rectangleToolButton->isChecked())
        return DrawingTool::create(Kind::Rectangle);
    if (m_colorRectangleToolButton->isChecked())
        return DrawingTool::create(Kind::FillRect);
    if (m_fillToolButton->isChecked())
        return DrawingTool::create(Kind::FillColor);
    return DrawingTool::create(Kind::Line);
}

void MainWindow::onCanvasPressed(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    // Any button starts a stroke.
    m_anchor = QPoint(x, y);
    OverlayPen& pen = m_overlay->pen;
    if (m_penStyleBox->currentIndex() >= 0 && m_penStyleBox->currentIndex() <= 6)
        pen.penStyle = m_penStyleBox->currentIndex();
    if (m_brushPatternBox->currentIndex() >= 0 && m_brushPatternBox->currentIndex() <= 7)
        pen.brushPattern = m_brushPatternBox->currentIndex();
    m_overlay->penPosition = QPoint(x, y);
    m_document->keepPictureAsRestorePoint();

    QPainter overlay(&m_overlay->surfaceForDrawing());
    currentTool()->press(overlay, pen, QPoint(x, y), m_overlay->size(),
                         m_colorPanel->selectedColor());
    m_overlay->update();
}

void MainWindow::onCanvasMoved(Qt::MouseButtons buttons, int x, int y) {
    if (!(buttons & Qt::LeftButton))
        return;
    const auto tool = currentTool();
    if (tool->drawsFreehand()) {
        {
            QPainter overlay(&m_overlay->surfaceForDrawing());
            ShapePainter::line(overlay, m_overlay->pen, m_overlay->penPosition, QPoint(x, y));
        }
        m_overlay->penPosition = QPoint(x, y);
        m_overlay->update();
        return;
    }
    drawShapeTo(x, y, true);
}

void MainWindow::onCanvasReleased(Qt::MouseButton, Qt::MouseButtons, int x, int y) {
    drawShapeTo(x, y, false);
}

void MainWindow::onCanvasClicked() {
    if (!m_canvasPanel->hasFocus())
        m_canvasPanel->setFocus(Qt::MouseFocusReason);
}

void MainWindow::drawShapeTo(int x, int y, bool preview) {
    const auto tool = currentTool();
    OverlayPen& pen = m_overlay->pen;
    const ColorValue selected = m_colorPanel->selectedColor();
    if (preview) {
        // The shape shows on a layer above the overlay until the next move; the picture gets the
        // snapshot back, so nothing of the preview reaches it.
        QImage layer(m_overlay->size(), QImage::Format_ARGB32_Premultiplied);
        if (!layer.isNull()) {
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            tool->drawShape(painter, pen, m_anchor, QPoint(x, y), selected);
        }
        m_overlay->setPreview(layer);
        m_document->restore();
        return;
    }
    m_overlay->setPreview(QImage());
    QImage& surface = m_overlay->surfaceForDrawing();
    {
        QPainter overlay(&surface);
        tool->drawShape(overlay, pen, m_anchor, QPoint(x, y), selected);
    }
    // The stroke becomes part of the picture: one change through the drawing surface.
    const QImage stroke = surface;
    m_document->drawingSurface().draw([&stroke](QPainter& picture) {
        picture.setCompositionMode(QPainter::CompositionMode_Source);
        picture.drawImage(0, 0, stroke);
    });
}

void MainWindow::onPenWidthChanged() {
    OverlayPen& pen = m_overlay->pen;
    const int previous = pen.penWidth;
    bool isNumber = false;
    const int width = m_penWidthBox->currentText().toInt(&isNumber);
    if (isNumber) {
        if (width >= 0)
            pen.penWidth = width; // no upper limit; a negative number is ignored
        return;
    }
    pen.penWidth = previous;
    m_penWidthBox->setEditText(QString::number(previous));
}

void MainWindow::onColorChanged() {
    m_overlay->pen.penColor = m_colorPanel->selectedColor();
}
