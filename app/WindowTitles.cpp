// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowTitles.h"

#include "document/CanvasDocument.h"

namespace {

// Title bars and taskbars cut a long caption at its end, where the canvas size stands: a path
// longer than this loses its middle instead, keeping where it starts and the file's own name.
constexpr qsizetype MaxShownPath = 96;

QString shownPath(const QString& path) {
    if (path.size() <= MaxShownPath)
        return path;
    qsizetype tail = MaxShownPath * 2 / 3;
    qsizetype head = MaxShownPath - tail - 1;
    // Never half a character.
    if (path[head - 1].isHighSurrogate())
        --head;
    if (path[path.size() - tail].isLowSurrogate())
        --tail;
    return path.left(head) + QChar(0x2026) + path.right(tail);
}

} // namespace

namespace WindowTitles {

QString caption(const CanvasDocument& document) {
    const QSize size = document.canvasSize();
    return shownPath(document.fileName()) + QStringLiteral(" (") + QString::number(size.width()) +
           QChar(0x00D7) + QString::number(size.height()) + QLatin1Char(')');
}

QString applicationTitle(const CanvasDocument& document) {
    return QStringLiteral("Quillo - ") + caption(document);
}

} // namespace WindowTitles
