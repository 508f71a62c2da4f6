# Before a sub-build: where the release time has changed since the last one (a new commit), the files
# that tools stamped with the old time go, so that the build makes them anew. Only Qt's resource
# compiler stamps one (qrc_*.cpp: each resource's date).
# Usage: cmake -DBUILD=sub-build-dir -DEPOCH=seconds -P release-time.cmake
set(stamp ${BUILD}/release-time)
set(before "")
if(EXISTS ${stamp})
  file(READ ${stamp} before)
endif()
if(NOT before STREQUAL EPOCH)
  file(GLOB_RECURSE stamped ${BUILD}/qrc_*.cpp)
  if(stamped)
    file(REMOVE ${stamped})
  endif()
  file(MAKE_DIRECTORY ${BUILD})
  file(WRITE ${stamp} "${EPOCH}")
endif()
