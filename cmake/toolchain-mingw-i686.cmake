# Cross-compiles the Windows program for 32-bit Windows with mingw-w64 and runs its tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_waktoria_triplet i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/WaktoriaRequire.cmake)
# The posix thread model: the win32 one has no std::mutex, which GoogleTest needs.
waktoria_require(WAKTORIA_MINGW_CC ${_waktoria_triplet}-gcc-posix g++-mingw-w64-i686 win32)
waktoria_require(WAKTORIA_MINGW_CXX ${_waktoria_triplet}-g++-posix g++-mingw-w64-i686 win32)
waktoria_require(WAKTORIA_MINGW_RC ${_waktoria_triplet}-windres binutils-mingw-w64-i686 win32)
set(CMAKE_C_COMPILER ${WAKTORIA_MINGW_CC})
set(CMAKE_CXX_COMPILER ${WAKTORIA_MINGW_CXX})
set(CMAKE_RC_COMPILER ${WAKTORIA_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${_waktoria_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A small program file: each function and datum in its own section, so that the linker drops unused ones.
set(CMAKE_C_FLAGS_MINSIZEREL_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-ffunction-sections -fdata-sections")

# The same source gives the same program file wherever and whenever it is built: the source and build
# trees' paths, as named and as resolved, are mapped to relative ones in what the compiler writes, and
# the linker stamps no time into the PE header.
get_filename_component(_waktoria_source "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/WaktoriaPathMap.cmake)
waktoria_path_map(_waktoria_path_map "${_waktoria_source}" "${CMAKE_BINARY_DIR}")
set(CMAKE_C_FLAGS_INIT "${_waktoria_path_map}")
set(CMAKE_CXX_FLAGS_INIT "${_waktoria_path_map}")
# No libstdc++, libgcc or winpthread DLL beside the program: everything the runtime needs is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# A small program file: unused sections dropped, no symbols.
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s -Wl,--gc-sections")

# ctest runs the .exe tests through Wine, in a private prefix under the build tree.
find_program(WAKTORIA_WINE wine)
if(WAKTORIA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
else()
  message(WARNING "wine not found: the program builds, but its tests cannot run (install the Debian "
                  "packages wine and wine32:i386: tools/install-deps win32)")
endif()
