// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The application style: hints wake up after 100 ms instead of the usual 700, a check box or
// radio button answers a click (and tells a screen reader its place) over its whole area, and
// one laid out right to left, its box at its right edge, starts its caption at its left edge.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kWakeUpDelayMs = 100;

    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
