# The package folder, which holds the packages of one finished build and nothing left from another.
# Usage: cmake -DACTION=clear -DDIR=folder -P packages.cmake
#            takes away every package and sums file a build of Waktoria puts there (nothing else)
#        cmake -DACTION=publish -DDIR=folder -DFROM=staged -DNAMES=a,b,c -P packages.cmake
#            empties it so and puts the named files of FROM there, the sums (SHA256SUMS) last
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WaktoriaRequire.cmake)
waktoria_require_defined(packages.cmake ACTION DIR)

function(clear_packages)
  file(GLOB ours LIST_DIRECTORIES false "${DIR}/waktoria_*.deb" "${DIR}/waktoria-*.msi"
                 "${DIR}/waktoria-*-win32.zip" "${DIR}/SHA256SUMS" "${DIR}/waktoria*.part"
                 "${DIR}/SHA256SUMS.part")
  if(ours)
    file(REMOVE ${ours})
  endif()
endfunction()

if(ACTION STREQUAL "clear")
  clear_packages()
elseif(ACTION STREQUAL "publish")
  waktoria_require_defined(packages.cmake FROM NAMES)
  clear_packages()
  file(MAKE_DIRECTORY "${DIR}")
  string(REPLACE "," ";" names "${NAMES}")
  # Each copied beside its place first, then all moved in, the sums that vouch for them last.
  foreach(name IN LISTS names)
    file(COPY_FILE "${FROM}/${name}" "${DIR}/${name}.part")
  endforeach()
  list(REMOVE_ITEM names SHA256SUMS)
  list(APPEND names SHA256SUMS)
  foreach(name IN LISTS names)
    file(RENAME "${DIR}/${name}.part" "${DIR}/${name}")
  endforeach()
else()
  message(FATAL_ERROR "packages.cmake: ACTION must be clear or publish, not \"${ACTION}\"")
endif()
