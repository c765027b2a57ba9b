# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=<source dir> -DFOLDERS=<folder;...> -P CheckParentIncludes.cmake
# Fails when a source in one of the folders includes a path that climbs out of its folder
# ("../x.h"): such an include reaches files that the folder's include roots keep out of sight.
set(found "")
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH name ${ROOT} ${file})
      string(APPEND found "  ${name}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that leave their folder:\n${found}")
endif()
message(STATUS "No include leaves its folder in: ${FOLDERS}")
