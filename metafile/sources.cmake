# SPDX-License-Identifier: LGPL-2.1-or-later
# The sources of quillo_metafile, read by quillo_add_layer.
set(sources
  EmfPlayer.cpp
  EmfPlayer.h
  EmfPlusFormat.h
  EmfPlusObjects.cpp
  EmfPlusPainting.cpp
  EmfPlusPlayer.cpp
  EmfPlusPlayer.h
  GdiCanvas.cpp
  GdiCanvas.h
  GdiRecord.h
  MetafileDocument.cpp
  MetafileDocument.h
  MetafileImage.cpp
  MetafileImage.h
  PlaybackLimits.h
  WmfPlayer.cpp
  WmfPlayer.h
)
