// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/GradientLabel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

// Text and start colour are kept as fields, and changing either schedules a repaint that builds
// the gradient anew. Press and release work together through m_pressed.
GradientLabel::GradientLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

void GradientLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void GradientLabel::setStartColor(const QColor& color) {
    if (color == m_start)
        return;
    m_start = color;
    update();
}

void GradientLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Spans the widget, not the text: in a label twice as tall as its line, the letters end about
    // halfway to white.
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, m_start);
    fill.setColorAt(1, Qt::white);
    // Text is drawn with the pen, so the gradient has to be the pen's brush.
    p.setPen(QPen(QBrush(fill), 0));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

void GradientLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void GradientLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->accept();
    // Emitted last, so a slot finds m_pressed already reset.
    if (click)
        Q_EMIT clicked();
}
