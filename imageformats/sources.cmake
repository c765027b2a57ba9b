# SPDX-License-Identifier: LGPL-2.1-or-later
# The sources of quillo_imageformats, read by quillo_add_layer.
set(sources
  MetafileImageHandler.cpp
  MetafileImageHandler.h
)
