# Fails when a file of the portable layers (platform/, countdown/, form1/ and host/) includes Qt or
# the Windows headers; only the backends, qt/ and win32/, use a toolkit.
file(GLOB_RECURSE sources "${ROOT}/countdown/*" "${ROOT}/form1/*" "${ROOT}/host/*"
     "${ROOT}/platform/*")
set(bad "")
foreach(f IN LISTS sources)
  file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|Qt[A-Za-z]*/[^>\"]*|[Ww]indows\\.h|windef\\.h|winuser\\.h)[>\"]")
  if(hits)
    list(APPEND bad "${f}: ${hits}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "platform/, countdown/, form1/ and host/ must not include toolkit headers:\n  ${text}")
endif()
