# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_tools, read by quillo_add_layer.
set(sources
  DrawingTool.cpp
  DrawingTool.h
  OverlayPen.cpp
  OverlayPen.h
  ShapePainter.cpp
  ShapePainter.h
  StrokeController.cpp
  StrokeController.h
)
