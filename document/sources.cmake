# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_document, read by quillo_add_layer.
set(sources
  BitmapGraphic.cpp
  BitmapGraphic.h
  CanvasDocument.cpp
  CanvasDocument.h
  EffectRenderer.cpp
  EffectRenderer.h
  FileNameRules.cpp
  FileNameRules.h
  FitRule.cpp
  FitRule.h
  Graphic.h
  Picture.cpp
  Picture.h
  RasterGraphic.cpp
  RasterGraphic.h
)
