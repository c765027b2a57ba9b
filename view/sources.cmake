# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_view, read by quillo_add_layer.
set(sources
  AccessibleCanvas.cpp
  AccessibleCanvas.h
  CanvasOverlay.cpp
  CanvasOverlay.h
  PictureView.cpp
  PictureView.h
)
