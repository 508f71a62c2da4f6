# A program the build cannot do without: found once and cached in var, or the configure stops and names
# the Debian package that has it and the tools/install-deps group that installs that package.
function(waktoria_require var program package group)
  find_program(${var} ${program})
  if(NOT ${var})
    message(FATAL_ERROR "${program} not found: install the Debian package ${package} "
                        "(tools/install-deps ${group})")
  endif()
endfunction()
