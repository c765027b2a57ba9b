// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class CanvasDocument;

// The texts that name the open picture on the desktop, from the document's file name and canvas
// size.
namespace WindowTitles {

// "name (w×h)": the window caption; a very long name loses its middle, so that the size and
// the file's own name stay in sight.
QString caption(const CanvasDocument& document);
// "Quillo - " and the caption: the taskbar text, the tray tip and the caption of error messages.
QString applicationTitle(const CanvasDocument& document);

} // namespace WindowTitles
