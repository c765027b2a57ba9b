// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/BalloonHintWindow.h"

#include "widgets/HintPlacement.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>
#include <QTransform>

#include <algorithm>

namespace {

// Lays out, shapes and paints a hint window whose pointer touches a given global point. Showing a
// hint and changing its text both store the input and run relayout, which splits the lines, sizes
// the window, cuts its mask and moves it, in that order because each step uses the result of the
// one before. Size, outline and text painting share the constants below and the split lines, so a
// change to one of these values has to suit all three.
constexpr int kPointerHeight = 10;
constexpr int kPointerLeft = 10; // the tip's distance from the window's left edge
constexpr int kPointerBase = 12;
constexpr int kPadX = 7;
constexpr int kPadY = 4;
constexpr int kRadius = 6;

} // namespace

BalloonHintWindow::BalloonHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
}

QStringList BalloonHintWindow::splitLines(const QString& text) {
    // The pair has to come first: with "\r" tried before it, "a\r\nb" would split into three lines
    // with an empty one in the middle. An empty text gives one empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    return text.split(breaks);
}

QPoint BalloonHintWindow::tipOffset() const {
    return {m_leftOfPointer ? width() - 1 - kPointerLeft : kPointerLeft,
            m_above ? height() - 1 : 0};
}

QSize BalloonHintWindow::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString& line : m_shownLines)
        w = std::max(w, fm.horizontalAdvance(line));
    const int h = int(m_shownLines.size()) * fm.lineSpacing();
    return {std::max(w + 2 * kPadX, kPointerLeft + kPointerBase + kRadius + 2),
            h + 2 * kPadY + kPointerHeight};
}

QRect BalloonHintWindow::bodyRect() const {
    return QRect(0, m_above ? 0 : kPointerHeight, width(), height() - kPointerHeight);
}

QPainterPath BalloonHintWindow::upLeftShape() const {
    // The outline runs through pixel centres, so it lies within the window.
    const QRectF body = QRectF(0, kPointerHeight, width(), height() - kPointerHeight)
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath pointer;
    pointer.moveTo(kPointerLeft + 0.5, 0.5);
    pointer.lineTo(kPointerLeft + 0.5, body.top() + 1);
    pointer.lineTo(kPointerLeft + kPointerBase + 0.5, body.top() + 1);
    pointer.closeSubpath();
    return path.united(pointer);
}

QPainterPath BalloonHintWindow::shape() const {
    // Drawn pointing up and left, then mirrored to the corner that faces the mouse pointer.
    const QTransform mirror(m_leftOfPointer ? -1 : 1, 0, 0, m_above ? -1 : 1,
                            m_leftOfPointer ? width() : 0, m_above ? height() : 0);
    return mirror.map(upLeftShape());
}

void BalloonHintWindow::relayout() {
    m_lines = splitLines(m_text);
    // A line wider than the screen (a long path in the tray's tip) loses its middle, so that its
    // start and its end, the picture's size, still show.
    const QRect available = HintPlacement::availableAreaAt(m_pointer);
    const QFontMetrics fm(font());
    m_shownLines = m_lines;
    if (!available.isEmpty()) {
        const int widest = available.width() - 2 * kPadX;
        for (QString& line : m_shownLines)
            line = fm.elidedText(line, Qt::ElideMiddle, widest);
    }
    // The side first, since the outline and the mask depend on it.
    const HintPlacement placement =
        HintPlacement::place(m_pointer, sizeHint(), available, kPointerLeft);
    m_above = placement.above;
    m_leftOfPointer = placement.leftOfPointer;
    setGeometry(placement.geometry);
    // Without a compositor a window cannot be see-through: cut the balloon's shape out instead.
    // The region is made pointing up and left and mirrored pixel by pixel, so that rounding
    // leaves every corner's pointer the same.
    QPainterPath outline = upLeftShape();
    QPainterPathStroker widen;
    widen.setWidth(1.0);
    outline = outline.united(widen.createStroke(outline));
    const QRegion upLeft(outline.toFillPolygon().toPolygon());
    QRegion mask;
    for (const QRect& r : upLeft) {
        mask += QRect(m_leftOfPointer ? width() - r.x() - r.width() : r.x(),
                      m_above ? height() - r.y() - r.height() : r.y(), r.width(), r.height());
    }
    setMask(mask);
    update();
}

void BalloonHintWindow::showAt(const QPoint& pointer, const QString& text) {
    m_pointer = pointer;
    m_text = text;
    relayout();
    show();
}

void BalloonHintWindow::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    relayout();
}

void BalloonHintWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setRenderHint(QPainter::Antialiasing);
    // the outline halfway between text and background: visible on any tooltip palette
    const QColor text = pal.color(QPalette::ToolTipText);
    const QColor base = pal.color(QPalette::ToolTipBase);
    const QColor outline((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                         (text.blue() + base.blue()) / 2);
    p.setPen(QPen(outline, 1));
    p.setBrush(pal.color(QPalette::ToolTipBase));
    p.drawPath(shape());

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pal.color(QPalette::ToolTipText));
    const QFontMetrics fm(font());
    const QRect body = bodyRect();
    int y = body.top() + kPadY;
    for (const QString& line : m_shownLines) {
        p.drawText(QRect(body.left() + kPadX, y, body.width() - 2 * kPadX, fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}
