// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A fixed-size, transparent, right-aligned line of text whose letters are filled with a vertical
// gradient: the start colour at the top of the label, white at its bottom. A left-button press
// and release over it is a click.
class GradientLabel : public QWidget {
    Q_OBJECT
public:
    explicit GradientLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor startColor() const { return m_start; }
    void setStartColor(const QColor& color);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    QColor m_start{128, 128, 128};
    bool m_pressed = false;
};
