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
