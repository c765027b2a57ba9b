// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/BalloonHintWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QToolTip>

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
    return {kPointerLeft, 0};
}

QSize BalloonHintWindow::sizeHint() const {
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString& line : m_lines)
        w = std::max(w, fm.horizontalAdvance(line));
    const int h = int(m_lines.size()) * fm.lineSpacing();
    return {std::max(w + 2 * kPadX, kPointerLeft + kPointerBase + kRadius + 2),
            h + 2 * kPadY + kPointerHeight};
}

QRect BalloonHintWindow::bodyRect() const {
    return QRect(0, kPointerHeight, width(), height() - kPointerHeight);
}

QPainterPath BalloonHintWindow::shape() const {
    // The outline runs through pixel centres, so it lies within the window.
    const QRectF body = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPainterPath pointer;
    pointer.moveTo(kPointerLeft + 0.5, 0.5);
    // The base reaches one pixel into the body, so that united() merges both into one outline with
    // no line between them.
    pointer.lineTo(kPointerLeft + 0.5, body.top() + 1);
    pointer.lineTo(kPointerLeft + kPointerBase + 0.5, body.top() + 1);
    pointer.closeSubpath();
    return path.united(pointer);
}

void BalloonHintWindow::relayout() {
    m_lines = splitLines(m_text);
    resize(sizeHint());
    // Without a compositor a window cannot be see-through: cut the balloon's shape out instead.
    QPainterPath outline = shape();
    QPainterPathStroker widen;
    // The border pen paints half a pixel beyond the path on either side; without this widening the
    // mask would cut into the border.
    widen.setWidth(1.0);
    outline = outline.united(widen.createStroke(outline));
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    // Keep the balloon on the screen; when it has to move, the pointer no longer meets the
    // spot exactly, which is better than a cut-off hint.
    QPoint topLeft = m_tip - tipOffset();
    // A tip that lies on no screen gives null here, and the balloon then keeps its unadjusted
    // place.
    if (const QScreen* screen = QGuiApplication::screenAt(m_tip)) {
        const QRect avail = screen->availableGeometry();
        // std::clamp needs its upper bound at or above the lower one, hence the inner max: a
        // balloon wider than the screen starts at the left edge. On a screen spanning 0 to 1919, a
        // balloon 100 wide starts at 1820 at most.
        topLeft.setX(std::clamp(topLeft.x(), avail.left(),
                                std::max(avail.left(), avail.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), avail.top(),
                                std::max(avail.top(), avail.bottom() + 1 - height())));
    }
    move(topLeft);
    update();
}

void BalloonHintWindow::showAt(const QPoint& tip, const QString& text) {
    m_tip = tip;
    m_text = text;
    // Laying out before show() lets the window appear at its final size and place.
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
    for (const QString& line : m_lines) {
        // Each line takes one lineSpacing, the same step sizeHint counts, so the last line ends
        // kPadY above the bottom edge.
        p.drawText(QRect(body.left() + kPadX, y, body.width() - 2 * kPadX, fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}
