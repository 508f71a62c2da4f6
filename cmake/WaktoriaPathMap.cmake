# The compiler flags that keep a build's own folders out of what it makes, wherever the tree lies.
#
# waktoria_path_map(VAR SOURCE_DIR BINARY_DIR) sets VAR to -ffile-prefix-map flags, each quoted for the
# shell the generators run commands with, that write the source folder as "." and the build folder as
# its place in the source tree ("./build" when it lies elsewhere) in debugging data and in __FILE__.
# Each folder is mapped both as CMake names it (through a symlink, say) and as the system resolves it
# (the compiler's working folder is the resolved one). The build folder's maps come last, so that they
# win over the source folder's where it lies inside it.

# A flag as one word for /bin/sh, within single quotes, and for Ninja and make, which take "$" for
# their own.
function(waktoria_shell_quote var text)
  string(REPLACE "'" "'\\''" text "${text}")
  string(REPLACE "$" "$$" text "${text}")
  set(${var} "'${text}'" PARENT_SCOPE)
endfunction()

# The path as the system resolves it, for a folder that may not be made yet: its nearest existing
# folder resolved, and the rest as it is.
function(waktoria_resolved var path)
  cmake_path(NORMAL_PATH path)
  set(rest "")
  while(NOT EXISTS "${path}")
    cmake_path(GET path FILENAME name)
    cmake_path(GET path PARENT_PATH parent)
    if(parent STREQUAL path)
      break()
    endif()
    set(rest "/${name}${rest}")
    set(path "${parent}")
  endwhile()
  file(REAL_PATH "${path}" path)
  set(${var} "${path}${rest}" PARENT_SCOPE)
endfunction()

function(waktoria_path_map var source_dir binary_dir)
  waktoria_resolved(source_real "${source_dir}")
  waktoria_resolved(binary_real "${binary_dir}")
  cmake_path(IS_PREFIX source_real "${binary_real}" NORMALIZE inside)
  if(inside)
    file(RELATIVE_PATH binary_place "${source_real}" "${binary_real}")
    set(binary_place "./${binary_place}")
  else()
    set(binary_place "./build")
  endif()
  set(pairs "${source_dir}=." "${source_real}=." "${binary_dir}=${binary_place}" "${binary_real}=${binary_place}")
  list(REMOVE_DUPLICATES pairs)
  set(flags "")
  foreach(pair IN LISTS pairs)
    string(REGEX REPLACE "=[^=]*$" "" folder "${pair}")
    # The compiler takes the folder up to the first "=": one with "=" in its name cannot be mapped.
    if(folder MATCHES "=")
      message(WARNING "the folder ${folder} has \"=\" in its name, which the compiler's -ffile-prefix-map "
                      "cannot take: what this build makes holds the folder's name (build elsewhere)")
      continue()
    endif()
    waktoria_shell_quote(flag "-ffile-prefix-map=${pair}")
    string(APPEND flags " ${flag}")
  endforeach()
  string(STRIP "${flags}" flags)
  set(${var} "${flags}" PARENT_SCOPE)
endfunction()
