// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

// Where the artwork lies in the program's resources.
namespace Artwork {

inline constexpr const char* StripPath = ":/images/strip.png";    // 14 images of 16 x 16
inline constexpr const char* HelpGlyphPath = ":/images/help.png"; // 12 x 12
inline constexpr const char* SliderXRulerPath = ":/images/ruler-horizontal.png"; // 126 x 3
inline constexpr const char* SliderXKnobPath = ":/images/knob-horizontal.png";   // 45 x 8
inline constexpr const char* SliderYRulerPath = ":/images/ruler-vertical.png";   // 3 x 126
inline constexpr const char* SliderYKnobPath = ":/images/knob-vertical.png";     // 8 x 22
inline constexpr const char* AppIconPath = ":/icons/quillo-64.png";

// Makes sure the resources are registered. They live in a static library, whose resource
// object the linker would drop because nothing refers to it by name. Cheap after the first call;
// any use of this file's functions also registers them at start-up.
void ensureLoaded();

// The application icon with all its sizes (16 to 256 pixels).
QIcon applicationIcon();
// The sizes a title bar, a task bar and a tray show (16 to 48 pixels), and the larger ones that
// only task switchers ask for (64 to 256 pixels), added to an icon holding the small ones. The
// large ones cost most of the decoding, so a window can take them once it is on the screen.
QIcon smallApplicationIcon();
void addLargeApplicationIconSizes(QIcon& icon);

// One of our PNG images. Read as the PNG it is: a file name alone makes Qt probe, and load,
// every image plugin, which costs start-up time.
QImage png(const char* path);

} // namespace Artwork
