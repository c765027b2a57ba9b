// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The magnifier's accessible interface, for QAccessible::installFactory: a graphic of the
// magnifier's size, described by its accessible description. Anything else gets Qt's own.
QAccessibleInterface* accessibleMagnifier(const QString& className, QObject* object);

// What the magnifier shows, as a screen reader reads it: the screen around the pointer at the
// zoom list's percentage, and where the platform cannot read the screen, that it shows only
// our own windows.
QString magnifierDescription(int percentage);
