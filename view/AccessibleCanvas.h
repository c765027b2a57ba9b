// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The canvas overlay's accessible interface, for QAccessible::installFactory: a graphic whose
// description and image size are the canvas's size in pixels. Anything else gets Qt's own.
QAccessibleInterface* accessibleCanvas(const QString& className, QObject* object);

// How the canvas's size reads, "400 × 220 픽셀".
QString canvasSizeText(int width, int height);
