# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_converter, read by quillo_add_layer.
set(sources
  ConversionBatch.cpp
  ConversionBatch.h
  MemoryBudget.cpp
  MemoryBudget.h
  MetafileConverter.cpp
  MetafileConverter.h
  PixelAreaRecorder.cpp
  PixelAreaRecorder.h
  PixelPatches.cpp
  PixelPatches.h
  PngStreamWriter.cpp
  PngStreamWriter.h
  SvgOutputFilter.cpp
  SvgOutputFilter.h
  SvgTextJoiner.cpp
  SvgTextJoiner.h
  Utf8Characters.h
)
