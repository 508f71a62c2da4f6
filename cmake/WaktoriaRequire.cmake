# A program the build cannot do without: found once and cached in var, or the configure stops and names
# the Debian package that has it and the tools/install-deps group that installs that package.
function(waktoria_require var program package group)
  find_program(${var} ${program})
  if(NOT ${var})
    message(FATAL_ERROR "${program} not found: install the Debian package ${package} "
                        "(tools/install-deps ${group})")
  endif()
endfunction()

# A script run with cmake -P stops, naming itself, unless each of the variables after it was given.
function(waktoria_require_defined script)
  foreach(var IN LISTS ARGN)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script}: -D${var}=... is missing")
    endif()
  endforeach()
endfunction()

# The python3 that runs the tree's scripts on the build machine, found once and cached in var:
# Debian's own first (the one tools/install-deps installs), as a per-user shim may not exist where
# ctest runs, else the first on the PATH; in a cross build never one of the target's root.
function(waktoria_require_python3 var group)
  find_program(${var} NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(${var} NAMES python3 NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${var})
    message(FATAL_ERROR "python3 not found: install the Debian package python3 "
                        "(tools/install-deps ${group})")
  endif()
endfunction()
