# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_pixelhelper, read by quillo_add_layer.
set(sources
  MetafilePixels.cpp
  MetafilePixels.h
  PixelHelperClient.cpp
  PixelHelperClient.h
  PixelHelperProtocol.h
)
