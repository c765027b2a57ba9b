# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_magnifier, read by quillo_add_layer.
set(sources
  AccessibleMagnifier.cpp
  AccessibleMagnifier.h
  DesktopScreenSource.cpp
  DesktopScreenSource.h
  ImageScreenSource.cpp
  ImageScreenSource.h
  Magnifier.cpp
  Magnifier.h
  MagnifierGeometry.cpp
  MagnifierGeometry.h
  ScreenSource.h
)
