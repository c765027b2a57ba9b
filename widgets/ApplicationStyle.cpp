// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ApplicationStyle.h"

#include <QStyleOptionButton>

int ApplicationStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay)
        return kWakeUpDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect ApplicationStyle::subElementRect(SubElement element, const QStyleOption* option,
                                       const QWidget* widget) const {
    // Qt's boxes take clicks only on the box and the caption's text, and report that part as
    // their place; ours are sized to their captions, as the window's layout gives them.
    if (option && (element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect))
        return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button || button->direction != Qt::RightToLeft ||
        (element != CE_CheckBox && element != CE_RadioButton)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The box and the caption's room where the mirrored layout puts them; the caption itself
    // from the left, as a caption left of its box reads.
    const bool radio = element == CE_RadioButton;
    QStyleOptionButton part = *button;
    part.rect =
        subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator, button, widget);
    drawPrimitive(radio ? PE_IndicatorRadioButton : PE_IndicatorCheckBox, &part, painter, widget);
    const QRect contents =
        subElementRect(radio ? SE_RadioButtonContents : SE_CheckBoxContents, button, widget);
    part.rect = contents;
    part.direction = Qt::LeftToRight;
    drawControl(radio ? CE_RadioButtonLabel : CE_CheckBoxLabel, &part, painter, widget);
    if (button->state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*button);
        focus.rect = itemTextRect(button->fontMetrics, contents,
                                  Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter |
                                      Qt::TextShowMnemonic,
                                  button->state & State_Enabled, button->text)
                         .adjusted(-3, -2, 3, 2)
                         .intersected(button->rect);
        drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}
