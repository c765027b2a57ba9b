// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How pictures are opened, as the user set it in the open menu and with the LED. The menu's
// checks and the LED only display this value.
struct OpenOptions {
    // What the open command does: open at once at canvas size or at image size, or ask with the
    // open menu.
    enum class Mode { AutoAtCanvasSize, AutoAtImageSize, Ask };
    Mode mode = Mode::Ask;
    // Canvas-based: the picture is drawn at its own size from the top-left; image-based: it is
    // stretched over the canvas.
    bool canvasBased = true;
    // Stretched or fitted pictures keep their proportions.
    bool keepProportions = false;
};
