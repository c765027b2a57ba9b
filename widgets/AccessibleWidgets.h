// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessible interfaces of our own widgets, for QAccessible::installFactory: the image
// slider as a slider whose value a screen reader reads and sets, the LED as a checked or
// unchecked indicator that it toggles, the colour panel with a cell for each colour, and a
// drop-down list named by its accessible name (by its current item without one) whose value is
// its current item in words (the item's Qt::AccessibleTextRole where it has one). Anything else
// gets Qt's own interface.
QAccessibleInterface* accessibleWidget(const QString& className, QObject* object);
