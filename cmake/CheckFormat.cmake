# Fails when a C++ file of the source folders under ROOT is not as clang-format (the tree's
# .clang-format) writes it, naming each such file and line. Fixtures that are wrong on purpose
# (tests/layer_check, tests/checks) are left out. CLANG_FORMAT names the tool.
set(sources "")
foreach(dir IN ITEMS platform countdown form1 host qt win32 tests bench)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.h")
  list(APPEND sources ${found})
endforeach()
list(REMOVE_DUPLICATES sources)
list(FILTER sources EXCLUDE REGEX "^(tests/layer_check|tests/checks)/")
if(NOT sources)
  message(FATAL_ERROR "no C++ files under ${ROOT}")
endif()
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "not as clang-format writes it (run clang-format -i on each):\n${said}")
endif()
list(LENGTH sources count)
message(STATUS "${count} C++ files as clang-format writes them")
