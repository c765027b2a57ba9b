// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/ColorValue.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QToolButton;

// A colour picker panel, 152 x 162: a "기본 색" button on top that selects the default colour,
// a grid of 40 standard colours, and a "사용자 지정 색" button that asks for any colour through
// a colour dialog. The selected colour is framed. The panel reports a colour change only when
// the selected colour really changes. Tab reaches the grid between the two buttons: the arrow
// keys then pick the neighbouring colour, Space and Enter the colour the focus frame is on.
class ColorPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;

    // Asks the user for a colour, starting at `initial`; nothing when the user cancels.
    using ColorDialogHook = std::function<std::optional<QColor>(QColor initial, QWidget* parent)>;

    explicit ColorPanel(QWidget* parent = nullptr);

    // Row by row, eight to a row.
    static const std::array<ColorValue, 40>& standardColors();
    // The Korean name of standard colour `index`, as a screen reader reads it.
    static QString standardColorName(int index);

    ColorValue selectedColor() const { return m_selected; }
    // Reports colorChanged when the value differs from the selected one.
    void setSelectedColor(ColorValue color);

    // Replaces the colour dialog, e.g. to answer it without a modal window.
    void setColorDialogHook(ColorDialogHook hook);

    // Where swatch `index` (0 .. 39) lies in the panel.
    static QRect swatchRect(int index);
    QToolButton* defaultColorButton() const { return m_defaultButton; }
    QToolButton* customColorButton() const { return m_customButton; }
    // The swatch the keys are on (0 .. 39): the focus frame marks it while the grid has the focus.
    int keyboardSwatch() const { return m_keyboardSwatch; }

    QSize sizeHint() const override { return {152, 162}; }

Q_SIGNALS:
    void colorChanged(ColorValue color);
    // The keys moved the focus frame to another swatch.
    void keyboardSwatchChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int swatchAt(const QPoint& pos);
    void chooseCustomColor();
    void applyPaletteToButtons();
    void updateCustomIcon();
    void moveKeyboardSwatch(int index);

    ColorValue m_selected = DefaultColor;
    int m_pressedSwatch = -1;
    int m_hoveredSwatch = -1;
    int m_keyboardSwatch = 0;
    QToolButton* m_defaultButton;
    QToolButton* m_customButton;
    ColorDialogHook m_dialogHook;
};
