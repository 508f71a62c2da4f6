# Signs a Windows program file or installer with the operator's code-signing certificate (Authenticode,
# SHA-256), with a time stamp when the time-stamp server answers and without one when it does not.
# Usage: cmake -DINPUT=file -DOUTPUT=file -DPKCS12=cert.p12 [-DPASSWORD_FILE=file] [-DTIMESTAMP_URL=url]
#              -DNAME=... [-DOSSLSIGNCODE=osslsigncode] -P sign.cmake
# The certificate's password comes from PASSWORD_FILE, else from the environment's WAKTORIA_SIGN_PASSWORD
# (else it has none); it is handed to osslsigncode in a file, never on a command line others can read.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WaktoriaRequire.cmake)
waktoria_require_defined(sign.cmake INPUT OUTPUT PKCS12 NAME)
if(NOT DEFINED OSSLSIGNCODE)
  set(OSSLSIGNCODE osslsigncode)
endif()

set(pass_args "")
set(pass_copy "")
if(PASSWORD_FILE)
  set(pass_args -readpass ${PASSWORD_FILE})
elseif(DEFINED ENV{WAKTORIA_SIGN_PASSWORD})
  # Readable by this user only, and gone once the file is signed; beside the input, in the build tree,
  # never in the folder of the finished packages, which is handed out.
  string(RANDOM LENGTH 16 tag)
  set(pass_copy ${INPUT}.pass-${tag})
  file(WRITE ${pass_copy} "")
  file(CHMOD ${pass_copy} PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE ${pass_copy} "$ENV{WAKTORIA_SIGN_PASSWORD}")
  set(pass_args -readpass ${pass_copy})
endif()

function(sign_with result_var)
  file(REMOVE ${OUTPUT})
  execute_process(COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} ${pass_args} -h sha256 -n ${NAME} ${ARGN}
                          -in ${INPUT} -out ${OUTPUT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${result} PARENT_SCOPE)
  set(sign_output "${out}" PARENT_SCOPE)
endfunction()

set(result 1)
if(TIMESTAMP_URL)
  sign_with(result -ts ${TIMESTAMP_URL})
  if(NOT result EQUAL 0)
    string(STRIP "${sign_output}" why)
    message(WARNING "the time-stamp server ${TIMESTAMP_URL} did not answer (${why}): "
                    "${OUTPUT} is signed without a time stamp, so its signature counts only while the "
                    "certificate is valid")
  endif()
endif()
if(NOT result EQUAL 0)
  sign_with(result)
endif()
if(pass_copy)
  file(REMOVE ${pass_copy})
endif()
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "osslsigncode could not sign ${INPUT} (${result}): ${sign_output}")
endif()
