// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ColorPanel.h"

#include "widgets/FocusFrame.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

// Lets the user pick a colour from a painted grid of swatches or through two child buttons. A
// swatch click, the default button and the colour dialog all end in setSelectedColor, which stores
// the value, refreshes the custom button's icon, repaints and then emits the signal. Painting
// turns an index into a rectangle and the mouse handlers turn a position back into an index, so
// both mappings must agree. Everything sits at fixed pixel positions and does not follow a resize.
constexpr int kMargin = 4;
// Eight columns of 18 make 144, the width of the two buttons.
constexpr int kCell = 18;
constexpr QRect kDefaultButtonRect(kMargin, 8, 144, 24);
constexpr QPoint kGridOrigin(kMargin, 36);
// The grid ends at 36 + 5 * 18 = 126, four pixels above this button. The button ends at 154, which
// leaves eight pixels of the 162 that sizeHint returns.
constexpr QRect kCustomButtonRect(kMargin, 130, 144, 24);

// A small square of colour for the buttons' icons.
QPixmap colorChip(const QColor& c) {
    QPixmap chip(12, 12);
    chip.fill(c);
    QPainter p(&chip);
    p.setPen(QColor(128, 128, 128));
    // A one-pixel pen draws one pixel beyond the given width and height, so 11 frames the full 12
    // x 12 chip.
    p.drawRect(0, 0, 11, 11);
    return chip;
}

// The custom button's icon before any custom colour is chosen: four hues.
QPixmap rainbowChip() {
    QPixmap chip(12, 12);
    QPainter p(&chip);
    // A new pixmap starts with undefined content; the four 6 x 6 quarters together cover all of
    // it.
    p.fillRect(0, 0, 6, 6, QColor(255, 0, 0));
    p.fillRect(6, 0, 6, 6, QColor(255, 255, 0));
    p.fillRect(0, 6, 6, 6, QColor(0, 0, 255));
    p.fillRect(6, 6, 6, 6, QColor(0, 255, 0));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, 11, 11);
    return chip;
}

bool isStandard(ColorValue c) {
    const auto& all = ColorPanel::standardColors();
    return std::find(all.begin(), all.end(), c) != all.end();
}

} // namespace

const std::array<ColorValue, 40>& ColorPanel::standardColors() {
    // Takes the usual red-green-blue notation and returns a ColorValue, where red is the lowest
    // byte: 0xFF6600 becomes 0x0066FF.
    static constexpr auto rgb = [](quint32 hex) {
        return colorValueFromRgb(int(hex >> 16), int((hex >> 8) & 0xff), int(hex & 0xff));
    };
    // The position in this table is the swatch index, and standardColorName uses the same order,
    // so the two tables must change together. The values are all different, so at most one swatch
    // can match the selection.
    static const std::array<ColorValue, 40> colors = {
        // black, brown, olive, dark green, dark teal, dark blue, indigo, grey 80 %
        rgb(0x000000), rgb(0x993300), rgb(0x333300), rgb(0x003300), rgb(0x003366), rgb(0x000080),
        rgb(0x333399), rgb(0x333333),
        // dark red, orange, dark yellow, green, teal, blue, blue-grey, grey 50 %
        rgb(0x800000), rgb(0xFF6600), rgb(0x808000), rgb(0x008000), rgb(0x008080), rgb(0x0000FF),
        rgb(0x666699), rgb(0x808080),
        // red, light orange, lime, sea green, aqua, light blue, violet, grey 40 %
        rgb(0xFF0000), rgb(0xFF9900), rgb(0x99CC00), rgb(0x339966), rgb(0x33CCCC), rgb(0x3366FF),
        rgb(0x800080), rgb(0x969696),
        // pink, gold, yellow, bright green, turquoise, sky blue, plum, grey 25 %
        rgb(0xFF00FF), rgb(0xFFCC00), rgb(0xFFFF00), rgb(0x00FF00), rgb(0x00FFFF), rgb(0x00CCFF),
        rgb(0x993366), rgb(0xC0C0C0),
        // rose, tan, light yellow, light green, light turquoise, pale blue, lavender, white
        rgb(0xFF99CC), rgb(0xFFCC99), rgb(0xFFFF99), rgb(0xCCFFCC), rgb(0xCCFFFF), rgb(0x99CCFF),
        rgb(0xCC99FF), rgb(0xFFFFFF)};
    return colors;
}

QString ColorPanel::standardColorName(int index) {
    static const char* const names[40] = {
        "검정",      "갈색",      "올리브색",  "진한 녹색", "진한 청록", "남색",      "쪽빛",
        "회색 80%",  "진한 빨강", "주황",      "진한 노랑", "녹색",      "청록",      "파랑",
        "청회색",    "회색 50%",  "빨강",      "연한 주황", "라임색",    "바다 녹색", "물색",
        "연한 파랑", "보라",      "회색 40%",  "분홍",      "금색",      "노랑",      "밝은 녹색",
        "옥색",      "하늘색",    "자두색",    "회색 25%",  "장미색",    "황갈색",    "연한 노랑",
        "연한 녹색", "연한 옥색", "흐린 파랑", "연보라",    "흰색"};
    // An index outside 0 to 39 gives a null string. The names are read as UTF-8, so the literals
    // must be encoded that way.
    return index >= 0 && index < 40 ? QString::fromUtf8(names[index]) : QString();
}

ColorPanel::ColorPanel(QWidget* parent)
    : QWidget(parent), m_defaultButton(new QToolButton(this)),
      m_customButton(new QToolButton(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The grid is a tab stop of its own; a click on it leaves the focus where it is.
    setFocusPolicy(Qt::TabFocus);

    for (QToolButton* b : {m_defaultButton, m_customButton}) {
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(12, 12));
    }
    m_defaultButton->setObjectName(QStringLiteral("DefaultColorButton"));
    m_defaultButton->setText(QStringLiteral("기본 색"));
    m_defaultButton->setToolTip(QStringLiteral("검정"));
    m_defaultButton->setIcon(colorChip(drawColor(DefaultColor)));
    m_defaultButton->setGeometry(kDefaultButtonRect);
    connect(m_defaultButton, &QToolButton::clicked, this,
            [this] { setSelectedColor(DefaultColor); });

    m_customButton->setObjectName(QStringLiteral("CustomColorButton"));
    m_customButton->setText(QStringLiteral("사용자 지정 색"));
    m_customButton->setToolTip(QStringLiteral("지정된 색"));
    m_customButton->setGeometry(kCustomButtonRect);
    connect(m_customButton, &QToolButton::clicked, this, &ColorPanel::chooseCustomColor);

    m_dialogHook = [](QColor initial, QWidget* parent) -> std::optional<QColor> {
        // Qt's own dialog always shows its custom-colour part.
        const QColor c = QColorDialog::getColor(initial, parent);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };

    applyPaletteToButtons();
    updateCustomIcon();
}

void ColorPanel::setSelectedColor(ColorValue color) {
    // Besides avoiding needless repaints, this ends the loop when a slot of colorChanged sets the
    // same colour again.
    if (color == m_selected)
        return;
    m_selected = color;
    updateCustomIcon();
    update();
    // Emitted last, so a slot that asks for selectedColor already gets the new value.
    Q_EMIT colorChanged(color);
}

// An empty hook is allowed: the custom button then does nothing.
void ColorPanel::setColorDialogHook(ColorDialogHook hook) {
    m_dialogHook = std::move(hook);
}

QRect ColorPanel::swatchRect(int index) {
    if (index < 0 || index >= kColumns * kRows)
        return {};
    // Index 10 is column 2, row 1, so its cell starts at x = 4 + 36 = 40 and y = 36 + 18 = 54.
    return QRect(kGridOrigin.x() + (index % kColumns) * kCell,
                 kGridOrigin.y() + (index / kColumns) * kCell, kCell, kCell);
}

int ColorPanel::swatchAt(const QPoint& pos) {
    const QPoint rel = pos - kGridOrigin;
    // Has to come before the divisions: they round towards zero, so a point five pixels left of
    // the grid would otherwise count as column 0.
    if (rel.x() < 0 || rel.y() < 0)
        return -1;
    const int col = rel.x() / kCell;
    const int row = rel.y() / kCell;
    if (col >= kColumns || row >= kRows)
        return -1;
    // The point (45, 60) lies at (41, 24) within the grid, which is column 2, row 1 and so index
    // 10.
    return row * kColumns + col;
}

void ColorPanel::chooseCustomColor() {
    if (!m_dialogHook)
        return;
    // The dialog starts at the colour as drawn, so at black while the default colour is selected.
    const std::optional<QColor> chosen = m_dialogHook(drawColor(m_selected), this);
    // The conversion drops any alpha. A dialog colour equal to a standard one selects that swatch,
    // and the frame goes there instead of around the custom button.
    if (chosen && chosen->isValid())
        setSelectedColor(colorValueFromQColor(*chosen));
}

void ColorPanel::applyPaletteToButtons() {
    // The buttons sit on the highlight colour, so their text takes the highlighted-text colour.
    // Under the pointer, pressed or focused they raise a panel of the button colour: a deeper
    // shade of the same ground keeps the captions readable on it.
    QPalette pal = palette();
    const QColor text = pal.color(QPalette::HighlightedText);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::WindowText, text);
    const QColor ground = pal.color(QPalette::Highlight);
    const bool lightText = text.lightnessF() >= ground.lightnessF();
    pal.setColor(QPalette::Button, lightText ? ground.darker(150) : ground.lighter(150));
    QFont f = font();
    f.setPixelSize(11);
    for (QToolButton* b : {m_defaultButton, m_customButton}) {
        b->setPalette(pal);
        b->setFont(f);
    }
}

void ColorPanel::updateCustomIcon() {
    // DefaultColor lies above 0x00ffffff, so it shows the rainbow icon, as the standard colours
    // do.
    const bool custom = m_selected <= 0x00ffffffu && !isStandard(m_selected);
    m_customButton->setIcon(custom ? colorChip(drawColor(m_selected)) : rainbowChip());
}

void ColorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Highlight));
    p.setPen(pal.color(QPalette::Button));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const auto& colors = standardColors();
    int marked = -1;
    for (int i = 0; i < int(colors.size()); ++i) {
        const QRect cell = swatchRect(i);
        const QRect chip = cell.adjusted(3, 3, -3, -3);
        p.fillRect(chip, drawColor(colors[size_t(i)]));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(chip.adjusted(0, 0, -1, -1));
        if (colors[size_t(i)] == m_selected)
            marked = i;
    }

    // The frame around the selected element; the default and custom buttons get one around
    // their place, since they paint over the panel.
    QRect mark;
    if (marked >= 0)
        mark = swatchRect(marked).adjusted(0, 0, -1, -1);
    else if (m_selected == DefaultColor)
        mark = kDefaultButtonRect.adjusted(-2, -2, 1, 1);
    else if (m_selected <= 0x00ffffffu)
        mark = kCustomButtonRect.adjusted(-2, -2, 1, 1);
    if (m_hoveredSwatch >= 0 && m_hoveredSwatch != marked) {
        p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
        p.drawRect(swatchRect(m_hoveredSwatch).adjusted(1, 1, -2, -2));
    }
    if (mark.isValid()) {
        p.setPen(QPen(pal.color(QPalette::HighlightedText), 1));
        p.drawRect(mark);
        p.drawRect(mark.adjusted(1, 1, -1, -1));
    }
    // Between the selection's frame and the colour chip.
    drawFocusFrame(p, *this, swatchRect(m_keyboardSwatch).adjusted(2, 2, -2, -2));
}

void ColorPanel::mousePressEvent(QMouseEvent* event) {
    // Pressing another button stores -1, which also cancels a left press under way.
    m_pressedSwatch =
        event->button() == Qt::LeftButton ? swatchAt(event->position().toPoint()) : -1;
    event->accept();
}

void ColorPanel::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressedSwatch;
    // Cleared before the early return, so a release of any button ends the press.
    m_pressedSwatch = -1;
    event->accept();
    if (event->button() != Qt::LeftButton || pressed < 0)
        return;
    // The swatch counts only if the mouse is released over the one it was pressed on; dragging off
    // it cancels the click.
    if (swatchAt(event->position().toPoint()) == pressed)
        setSelectedColor(standardColors()[size_t(pressed)]);
}

void ColorPanel::mouseMoveEvent(QMouseEvent* event) {
    const int hovered = swatchAt(event->position().toPoint());
    // Repaints only when the mouse enters another swatch or leaves the grid, not on each move.
    if (hovered != m_hoveredSwatch) {
        m_hoveredSwatch = hovered;
        update();
    }
}

void ColorPanel::leaveEvent(QEvent*) {
    if (m_hoveredSwatch >= 0) {
        m_hoveredSwatch = -1;
        update();
    }
}

void ColorPanel::changeEvent(QEvent* event) {
    // The buttons hold their own copies of the palette and font, which have to be made again when
    // the panel's change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyPaletteToButtons();
    QWidget::changeEvent(event);
}

void ColorPanel::focusInEvent(QFocusEvent* event) {
    // The keys start at the selected colour when it is one of the grid's.
    const auto& colors = standardColors();
    const auto selected = std::find(colors.begin(), colors.end(), m_selected);
    if (selected != colors.end())
        m_keyboardSwatch = int(selected - colors.begin());
    QWidget::focusInEvent(event);
}

void ColorPanel::keyPressEvent(QKeyEvent* event) {
    const int column = m_keyboardSwatch % kColumns;
    const int row = m_keyboardSwatch / kColumns;
    switch (event->key()) {
    case Qt::Key_Left:
        moveKeyboardSwatch(row * kColumns + std::max(column - 1, 0));
        break;
    case Qt::Key_Right:
        moveKeyboardSwatch(row * kColumns + std::min(column + 1, kColumns - 1));
        break;
    case Qt::Key_Up:
        moveKeyboardSwatch(std::max(row - 1, 0) * kColumns + column);
        break;
    case Qt::Key_Down:
        moveKeyboardSwatch(std::min(row + 1, kRows - 1) * kColumns + column);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setSelectedColor(standardColors()[size_t(m_keyboardSwatch)]);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ColorPanel::moveKeyboardSwatch(int index) {
    // Like a group of radio buttons: the arrows pick the colour they reach.
    if (index != m_keyboardSwatch) {
        m_keyboardSwatch = index;
        update();
        Q_EMIT keyboardSwatchChanged(index);
    }
    setSelectedColor(standardColors()[size_t(index)]);
}
