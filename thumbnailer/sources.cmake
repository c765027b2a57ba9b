# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_thumbnailer, read by quillo_add_layer.
set(sources
  Thumbnailer.cpp
  Thumbnailer.h
)
