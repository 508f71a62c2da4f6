# Builds the Windows installer with wixl from waktoria.wxs, for the build and for the upgrade test alike.
# Usage: cmake -DVERSION=1.00.N -DEXE=waktoria.exe -DICON=waktoria.ico -DLICENSE=LICENSE.txt
#              -DMANUFACTURER=... -DPRODUCT=... -DDESCRIPTION=... -DEPOCH=seconds -DWORK=dir
#              -DOUTPUT=waktoria-1.00.N.msi [-DWIXL=wixl] [-DMSIBUILD=msibuild] [-DPYTHON=python3]
#              -P make-msi.cmake
# LICENSE is installed as it is given, so it is given with CRLF line ends. The same inputs give the same
# file: EPOCH dates it and its files, and the product and package codes are drawn from the inputs.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WaktoriaRequire.cmake)
waktoria_require_defined(make-msi.cmake VERSION EXE ICON LICENSE MANUFACTURER PRODUCT DESCRIPTION
                         EPOCH WORK OUTPUT)
if(NOT DEFINED WIXL)
  set(WIXL wixl)
endif()
if(NOT DEFINED MSIBUILD)
  set(MSIBUILD msibuild)
endif()
if(NOT DEFINED PYTHON)
  set(PYTHON python3)
endif()

# Never change this: it is how a newer installer recognises the older ones it replaces.
set(upgrade_code 91555435-CF68-4DD5-8535-35E677E36919)
# The package code names this very file (Windows Installer caches a package under it), and the product
# code what it installs; both are drawn from everything that goes into the file, so that another program
# file (the signed one, a rebuild's) or text gives other codes, and one file always the same. Windows
# refuses a package of an installed product code with another package code (error 1638), and one that
# passes keeps the installed program file of the same version: every other package is another product,
# which replaces the installed one of its version (below).
set(inputs "${VERSION}" "${MANUFACTURER}" "${PRODUCT}" "${DESCRIPTION}")
foreach(file ${EXE} ${ICON} ${LICENSE} ${CMAKE_CURRENT_LIST_DIR}/waktoria.wxs ${CMAKE_CURRENT_LIST_FILE})
  file(SHA256 ${file} hash)
  list(APPEND inputs ${hash})
endforeach()
string(UUID product_code NAMESPACE ${upgrade_code} NAME "product;${inputs}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${upgrade_code} NAME "package;${inputs}" TYPE SHA1 UPPER)

# wixl finds sources only by paths relative to where it runs, so the files are put together first.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${EXE} ${WORK}/waktoria.exe)
file(COPY_FILE ${ICON} ${WORK}/waktoria.ico)
file(COPY_FILE ${LICENSE} ${WORK}/LICENSE.txt)
# The cabinet carries each file's date: the release's, in UTC, not the copy's.
execute_process(COMMAND touch -d @${EPOCH} waktoria.exe waktoria.ico LICENSE.txt WORKING_DIRECTORY ${WORK}
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${WIXL} --arch x86 --output ${OUTPUT}
          -D Version=${VERSION} -D ProductCode=${product_code} -D UpgradeCode=${upgrade_code}
          -D Manufacturer=${MANUFACTURER} -D ProductName=${PRODUCT} -D Description=${DESCRIPTION}
          -D Exe=waktoria.exe -D Icon=waktoria.ico -D Licence=LICENSE.txt
          ${CMAKE_CURRENT_LIST_DIR}/waktoria.wxs
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "wixl failed (${result})")
endif()
# The major upgrade takes off an installed product of this very version too (another build of it, or
# the 1.00 of the builds before build numbers, which Windows Installer compares as 1.00.0): wixl writes
# its version as the bound that is left out, and knows no IncludeMaximum to change that.
set(upgrade_row "WIX_UPGRADE_DETECTED")
# 1: the features are carried over, 512: VersionMax itself is in the range.
set(upgrade_values "'{${upgrade_code}}', '${VERSION}', 513, '${upgrade_row}'")
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT}
          -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = '${upgrade_row}'"
          -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES (${upgrade_values})"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "msibuild could not change the upgrade table (${result})")
endif()
# wixl draws the package code at random and dates the file by the clock: both are set to their own.
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/pin-msi-summary ${OUTPUT} ${package_code} ${EPOCH}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "pin-msi-summary failed (${result})")
endif()
