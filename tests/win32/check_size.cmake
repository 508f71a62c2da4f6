# Fails unless EXE fits in 256 KiB and carries none of the C++ library's text-holding errors.
cmake_minimum_required(VERSION 3.25)
# Usage: cmake -DEXE=... -P check_size.cmake
set(limit 262144)
file(SIZE ${EXE} size)
if(size GREATER limit)
  message(FATAL_ERROR "${EXE} is ${size} bytes, over the ${limit} it must stay within")
endif()
# std::logic_error, std::runtime_error and their kin bring the library's copy-on-write string with
# them (some 80 KiB): their type names in the file show they were linked in, which happens when
# win32/library_throws.cpp no longer stands in for every throw helper the link needs.
file(STRINGS ${EXE} classes REGEX "St[0-9]+(logic|domain|length|runtime|range|overflow|underflow)_error|St[0-9]+(invalid_argument|out_of_range)")
if(classes)
  message(FATAL_ERROR "${EXE} carries the library's text-holding errors: ${classes}")
endif()
message(STATUS "${EXE}: ${size} bytes of ${limit}")
