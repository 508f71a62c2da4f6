# A text of the program file's version block as win32/waktoria.rc.in gives it, for the installer,
# which shows it, and for the test that reads it back from the built program.
function(waktoria_rc_value var key)
  set(rc_file ${PROJECT_SOURCE_DIR}/win32/waktoria.rc.in)
  file(STRINGS ${rc_file} line REGEX "VALUE \"${key}\"")
  if(NOT line MATCHES "VALUE \"${key}\", \"([^\"]*)\"")
    message(FATAL_ERROR "${rc_file} has no ${key} in its version block")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
