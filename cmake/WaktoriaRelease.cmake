# What a release of this source tree is called and dated, so that every build of one commit makes the
# same packages and a later commit's packages replace an earlier one's.
#
# waktoria_release(SOURCE_DIR) sets, in the caller's scope:
#   WAKTORIA_RELEASE_BUILD  the build number: WAKTORIA_BUILD_NUMBER when given, else the number of commits
#                           in the history of HEAD, which grows with every commit; 0 (with a warning) for a
#                           tree without its history
#   WAKTORIA_RELEASE_EPOCH  the release's time in seconds since 1970: SOURCE_DATE_EPOCH when the
#                           environment has it, else the last commit's time, else the time git archive
#                           wrote into cmake/release-epoch (the files' own times are lost by an unpacking
#                           that does not keep them, tar -xm), else, with a warning, the time of the
#                           tree's top CMakeLists.txt
# and makes CMake configure again when HEAD moves.
set(WAKTORIA_BUILD_NUMBER "" CACHE STRING
    "Build number of the packages (the third part of their version); empty: the commits in HEAD's history")

function(waktoria_release source_dir)
  find_program(WAKTORIA_GIT git)
  set(git_ok FALSE)
  if(WAKTORIA_GIT)
    execute_process(COMMAND ${WAKTORIA_GIT} -C ${source_dir} rev-parse --show-toplevel
                    RESULT_VARIABLE failed OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Only the tree's own history counts, not that of a repository it happens to be unpacked in.
    if(NOT failed)
      file(REAL_PATH ${top} top)
      file(REAL_PATH ${source_dir} source_real)
      if(top STREQUAL source_real)
        set(git_ok TRUE)
      endif()
    endif()
  endif()

  if(NOT WAKTORIA_BUILD_NUMBER STREQUAL "")
    if(NOT WAKTORIA_BUILD_NUMBER MATCHES "^(0|[1-9][0-9]*)$" OR WAKTORIA_BUILD_NUMBER GREATER 65535)
      message(FATAL_ERROR "WAKTORIA_BUILD_NUMBER must be a whole number from 0 to 65535 "
                          "(an installer's version allows no more), not \"${WAKTORIA_BUILD_NUMBER}\"")
    endif()
    set(build ${WAKTORIA_BUILD_NUMBER})
  elseif(git_ok)
    execute_process(COMMAND ${WAKTORIA_GIT} -C ${source_dir} rev-list --count HEAD
                    OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WAKTORIA_GIT} -C ${source_dir} rev-parse --is-shallow-repository
                    OUTPUT_VARIABLE shallow OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(shallow STREQUAL "true")
      message(WARNING "a shallow clone counts only the commits it holds: build ${build} is too low to "
                      "replace packages built from the full history (fetch it: git fetch --unshallow)")
    endif()
  else()
    message(WARNING "no git history here: the packages get build number 0, which every package built "
                    "from the history replaces; give the release's number with -DWAKTORIA_BUILD_NUMBER=N "
                    "(git rev-list --count of its commit)")
    set(build 0)
  endif()

  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  elseif(git_ok)
    execute_process(COMMAND ${WAKTORIA_GIT} -C ${source_dir} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    set(stamped "")
    if(EXISTS ${source_dir}/cmake/release-epoch)
      file(STRINGS ${source_dir}/cmake/release-epoch stamped LIMIT_COUNT 1)
    endif()
    if(stamped MATCHES "^[0-9]+$")
      set(epoch ${stamped})
    else()
      file(TIMESTAMP ${source_dir}/CMakeLists.txt epoch "%s" UTC)
      message(WARNING "no git history and no commit time in cmake/release-epoch (git archive writes it): "
                      "the packages are dated with the time of CMakeLists.txt, which an unpacking may have "
                      "changed; give the commit's time with SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the release time \"${epoch}\" is not a number of seconds (SOURCE_DATE_EPOCH?)")
  endif()

  # A commit, a checkout or a reset moves HEAD and writes its log: the number and the time are taken anew.
  if(git_ok)
    foreach(name HEAD logs/HEAD)
      execute_process(COMMAND ${WAKTORIA_GIT} -C ${source_dir} rev-parse --path-format=absolute
                              --git-path ${name}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(path AND EXISTS ${path})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      endif()
    endforeach()
  endif()

  set(WAKTORIA_RELEASE_BUILD ${build} PARENT_SCOPE)
  set(WAKTORIA_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
