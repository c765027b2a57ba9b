// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

// Where the view draws a picture of size `picture` in a client area of size `client`: anchored
// at the top-left, at its own size, stretched over the area, or fitted with its proportions kept.
class FitRule {
public:
    static QRect pictureRect(QSize picture, QSize client, bool stretch, bool proportional);
};
