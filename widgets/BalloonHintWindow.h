// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

// The balloon itself: a rounded box of text lines with a pointer at its top-left that points up
// and left at the spot the hint belongs to, so the balloon lies right of and below that spot.
// No icon, no header.
class BalloonHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit BalloonHintWindow(QWidget* parent = nullptr);

    // Hint texts separate their lines with "\r\n"; a lone "\n" or "\r" also breaks a line.
    static QStringList splitLines(const QString& text);

    // Shows `text` with the pointer's tip at `tip` (global coordinates), kept on the screen.
    void showAt(const QPoint& tip, const QString& text);
    // Changes the text in place, keeping the tip where it is.
    void setText(const QString& text);

    QString text() const { return m_text; }
    QStringList lines() const { return m_lines; }
    // Where the pointer's tip lies inside the window.
    QPoint tipOffset() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect bodyRect() const;
    QPainterPath shape() const;
    void relayout();

    QString m_text;
    QStringList m_lines;
    QPoint m_tip;
};
