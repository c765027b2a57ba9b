// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/BalloonHintStyle.h"

// Answers the tool-tip wake-up delay with kWakeUpDelayMs and passes other hints to QProxyStyle
// with their arguments unchanged.
int BalloonHintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == QStyle::SH_ToolTip_WakeUpDelay)
        return kWakeUpDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
