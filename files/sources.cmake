# SPDX-License-Identifier: GPL-3.0-or-later
# The sources of quillo_files, read by quillo_add_layer.
set(sources
  Cp949Text.cpp
  Cp949Text.h
  FileListModel.cpp
  FileListModel.h
  OpenOptions.cpp
  OpenOptions.h
  PictureFiles.cpp
  PictureFiles.h
  codecs/BmpWriter.cpp
  codecs/BmpWriter.h
  codecs/JpegCodec.cpp
  codecs/JpegCodec.h
  codecs/MetafileCodec.cpp
  codecs/MetafileCodec.h
  codecs/MetafileGraphic.cpp
  codecs/MetafileGraphic.h
  codecs/PictureFileCodec.cpp
  codecs/PictureFileCodec.h
  codecs/RasterFileCodec.cpp
  codecs/RasterFileCodec.h
)
