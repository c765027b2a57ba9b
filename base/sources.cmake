# SPDX-License-Identifier: LGPL-2.1-or-later
# The sources of quillo_base, read by quillo_add_layer.
set(sources
  ByteCursor.cpp
  ByteCursor.h
  ColorValue.h
  CommandLineTool.h
  InputDuringWork.h
  PictureLimits.h
  QuilloError.h
  RegularFile.cpp
  RegularFile.h
  ReleaseInBackground.h
)
