// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

// The balloon itself: a rounded box of text lines with a pointer at one corner that points at
// the mouse pointer. It opens right of and below the mouse pointer, above or left of it where the
// screen has no room (HintPlacement), and a line wider than the screen is shortened in its
// middle. No icon, no header.
class BalloonHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit BalloonHintWindow(QWidget* parent = nullptr);

    // Hint texts separate their lines with "\r\n"; a lone "\n" or "\r" also breaks a line.
    static QStringList splitLines(const QString& text);

    // Shows `text` for the mouse pointer at `pointer` (global coordinates), wholly on the screen
    // that holds it.
    void showAt(const QPoint& pointer, const QString& text);
    // Changes the text in place, for the same mouse pointer.
    void setText(const QString& text);

    QString text() const { return m_text; }
    QStringList lines() const { return m_lines; }
    // The lines as drawn: those wider than the screen shortened in their middle.
    QStringList shownLines() const { return m_shownLines; }
    // Where the balloon's pointer tip lies inside the window.
    QPoint tipOffset() const;
    // Which side of the mouse pointer the balloon lies on.
    bool isAbovePointer() const { return m_above; }
    bool isLeftOfPointer() const { return m_leftOfPointer; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect bodyRect() const;
    QPainterPath upLeftShape() const;
    QPainterPath shape() const;
    void relayout();

    QString m_text;
    QStringList m_lines;
    QStringList m_shownLines;
    QPoint m_pointer;
    bool m_above = false;
    bool m_leftOfPointer = false;
};
