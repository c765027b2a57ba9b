# SPDX-License-Identifier: LGPL-2.1-or-later
# The sources of quillo_dib, read by quillo_add_layer.
set(sources
  DibDecoder.cpp
  DibDecoder.h
  DibHeader.cpp
  DibHeader.h
)
