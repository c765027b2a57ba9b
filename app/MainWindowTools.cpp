// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's drawing handlers: strokes on the overlay, pen width, pen colour.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "tools/DrawingTool.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "widgets/ColorPanel.h"
#include "widgets/FixedHeightDelegate.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

void MainWindow::connectToolControls() {
    m_strokes = new StrokeController(m_document, this);
    m_toolButtons = new QButtonGroup(this);
    using Kind = DrawingTool::Kind;
    m_toolButtons->addButton(m_lineToolButton, int(Kind::Line));
    m_toolButtons->addButton(m_ellipseToolButton, int(Kind::Ellipse));
    m_toolButtons->addButton(m_rectangleToolButton, int(Kind::Rectangle));
    m_toolButtons->addButton(m_colorRectangleToolButton, int(Kind::FillRect));
    m_toolButtons->addButton(m_fillToolButton, int(Kind::FillColor));
    // The group is one tab stop, at the selected tool, however it was selected; the arrow keys
    // move within the group.
    const auto keepTabStopAtSelection = [this] {
        for (QAbstractButton* button : m_toolButtons->buttons()) {
            const auto policy = button->focusPolicy();
            button->setFocusPolicy(button->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                       : Qt::FocusPolicy(policy & ~Qt::TabFocus));
        }
    };
    connect(m_toolButtons, &QButtonGroup::idToggled, this,
            [this, keepTabStopAtSelection](int id, bool checked) {
                if (!checked)
                    return;
                m_strokes->setTool(DrawingTool::Kind(id));
                keepTabStopAtSelection();
            });
    // The buttons follow the controller's tool, however it was chosen.
    connect(m_strokes, &StrokeController::toolChanged, this,
            [this](DrawingTool::Kind tool) { m_toolButtons->button(int(tool))->setChecked(true); });
    m_strokes->setTool(DrawingTool::Kind(m_toolButtons->checkedId()));
    keepTabStopAtSelection();

    connect(m_penStyleBox, &QComboBox::currentIndexChanged, m_strokes,
            &StrokeController::setPenStyle);
    connect(m_brushPatternBox, &QComboBox::currentIndexChanged, m_strokes,
            &StrokeController::setBrushPattern);
    m_strokes->setPenStyle(m_penStyleBox->currentIndex());
    m_strokes->setBrushPattern(m_brushPatternBox->currentIndex());
    m_strokes->setFillColor(m_colorPanel->selectedColor());

    connect(m_penWidthBox, &QComboBox::editTextChanged, this,
            Application::guarded([this] { onPenWidthChanged(); }));
    connect(m_colorPanel, &ColorPanel::colorChanged, this, Application::guarded([this] {
                m_strokes->setPenColor(m_colorPanel->selectedColor());
                m_strokes->setFillColor(m_colorPanel->selectedColor());
            }));
    // The brush list's items are 15 pixels high, like its symbol font; the pen styles' 14.
    m_brushPatternBox->setItemDelegate(new FixedHeightDelegate(15, m_brushPatternBox));
    m_penStyleBox->setItemDelegate(new FixedHeightDelegate(14, m_penStyleBox));
    m_penWidthBox->setItemDelegate(new FixedHeightDelegate(14, m_penWidthBox));
    m_brushPatternBox->view()->setFont(m_brushPatternBox->font());

    // Any button starts a stroke; moves draw only with the left button held.
    connect(m_overlay, &CanvasOverlay::pressed, this,
            [this](QPoint at) { Application::runGuarded([&] { m_strokes->press(at); }); });
    connect(m_overlay, &CanvasOverlay::moved, this, [this](QPoint to, Qt::MouseButtons buttons) {
        Application::runGuarded([&] { m_strokes->move(to, buttons); });
    });
    connect(m_overlay, &CanvasOverlay::released, this,
            [this](QPoint at) { Application::runGuarded([&] { m_strokes->release(at); }); });
    connect(m_overlay, &CanvasOverlay::clicked, this, [this] {
        if (!m_canvasPanel->hasFocus())
            m_canvasPanel->setFocus(Qt::MouseFocusReason);
    });
}

void MainWindow::onPenWidthChanged() {
    // The pen, not the box, keeps the last accepted width, so it can restore text that is no
    // number.
    const int previous = m_strokes->pen().penWidth;
    bool isNumber = false;
    // Empty text and numbers too big for an int fail here just as letters do.
    const int width = m_penWidthBox->currentText().toInt(&isNumber);
    if (isNumber) {
        // "-3" is a number, so it stays in the box while the pen keeps its width.
        if (width >= 0)
            m_strokes->setPenWidth(width); // no upper limit; a negative number is ignored
        return;
    }
    // With width 5, typing "5a" or clearing the box brings "5" back at once. Setting the text
    // emits editTextChanged again; that inner call finds a valid number and ends, so there is no
    // endless loop.
    m_penWidthBox->setEditText(QString::number(previous));
}
