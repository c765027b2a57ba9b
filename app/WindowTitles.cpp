// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowTitles.h"

#include "document/CanvasDocument.h"

namespace WindowTitles {

QString caption(const CanvasDocument& document) {
    const QSize size = document.canvasSize();
    return document.fileName() + QStringLiteral(" (") + QString::number(size.width()) +
           QChar(0x00D7) + QString::number(size.height()) + QLatin1Char(')');
}

QString applicationTitle(const CanvasDocument& document) {
    return QStringLiteral("Quillo - ") + caption(document);
}

} // namespace WindowTitles
