# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=<source dir> -DVERSION=<project version> -P CheckPackageVersion.cmake
# The Debian package takes its version from the newest changelog entry: it must be the project's,
# or the package would carry a program that reports another version than the package's.
file(STRINGS ${ROOT}/debian/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^quillo \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with an entry for quillo: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${VERSION}: "
                      "add a changelog entry (dch -v ${VERSION})")
endif()
