# Signs a Windows program file or installer with the operator's code-signing certificate (Authenticode,
# SHA-256), with a time stamp when the time-stamp server answers and without one when it does not.
# Nothing is signed with a certificate that is not valid now or not meant for code signing, and what is
# signed is verified against the certificate (and its chain, from the PKCS#12 file and the system's
# certificate authorities) before it is taken.
# Usage: cmake -DINPUT=file -DOUTPUT=file -DPKCS12=cert.p12 [-DPASSWORD_FILE=file] [-DTIMESTAMP_URL=url]
#              -DNAME=... [-DOSSLSIGNCODE=osslsigncode] [-DOPENSSL=openssl] -P sign.cmake
# The certificate's password comes from PASSWORD_FILE, else from the environment's WAKTORIA_SIGN_PASSWORD
# (else it has none); it is handed to osslsigncode and openssl in a file, never on a command line others
# can read.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WaktoriaRequire.cmake)
waktoria_require_defined(sign.cmake INPUT OUTPUT PKCS12 NAME)
if(NOT DEFINED OSSLSIGNCODE)
  set(OSSLSIGNCODE osslsigncode)
endif()
if(NOT DEFINED OPENSSL)
  set(OPENSSL openssl)
endif()

set(pass_args "")
set(openssl_pass -passin pass:)
set(pass_copy "")
if(PASSWORD_FILE)
  set(pass_args -readpass ${PASSWORD_FILE})
  set(openssl_pass -passin file:${PASSWORD_FILE})
elseif(DEFINED ENV{WAKTORIA_SIGN_PASSWORD})
  # Readable by this user only, and gone once the file is signed; beside the input, in the build tree,
  # never in the folder of the finished packages, which is handed out.
  string(RANDOM LENGTH 16 tag)
  set(pass_copy ${INPUT}.pass-${tag})
  file(WRITE ${pass_copy} "")
  file(CHMOD ${pass_copy} PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE ${pass_copy} "$ENV{WAKTORIA_SIGN_PASSWORD}")
  set(pass_args -readpass ${pass_copy})
  set(openssl_pass -passin file:${pass_copy})
endif()
# The certificates, read out of the PKCS#12 file for the checks; public, but gone with the password.
set(check_dir ${OUTPUT}.check)
file(REMOVE_RECURSE ${check_dir})
file(MAKE_DIRECTORY ${check_dir})

# Stops, leaving nothing behind: no password copy, no certificates, no half-signed output.
function(stop)
  if(pass_copy)
    file(REMOVE ${pass_copy})
  endif()
  file(REMOVE_RECURSE ${check_dir})
  file(REMOVE ${OUTPUT})
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# The PKCS#12 file's certificates: the signer's alone (-clcerts), or all of them, its chain too. Older
# files are encrypted in ways OpenSSL 3 reads only with its legacy provider.
function(read_certificates output)
  foreach(legacy "" -legacy)
    execute_process(COMMAND ${OPENSSL} pkcs12 ${legacy} -in ${PKCS12} -nokeys ${ARGN} ${openssl_pass}
                            -out ${output}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE why)
    if(result EQUAL 0)
      return()
    endif()
  endforeach()
  string(STRIP "${why}" why)
  stop("openssl cannot read the certificate in ${PKCS12} (is the password right?): ${why}")
endfunction()
read_certificates(${check_dir}/signer.pem -clcerts)
read_certificates(${check_dir}/chain.pem)

execute_process(COMMAND ${OPENSSL} x509 -in ${check_dir}/signer.pem -noout -subject -nameopt RFC2253
                        -startdate -enddate -dateopt iso_8601 -ext keyUsage,extendedKeyUsage
                RESULT_VARIABLE result OUTPUT_VARIABLE facts ERROR_VARIABLE why)
if(NOT result EQUAL 0)
  stop("${PKCS12} holds no certificate for its key: ${why}")
endif()
string(REGEX MATCH "subject=([^\n]*)" _ "${facts}")
set(subject "${CMAKE_MATCH_1}")
string(REGEX MATCH "notBefore=([^\n]*)" _ "${facts}")
set(not_before "${CMAKE_MATCH_1}")
string(REGEX MATCH "notAfter=([^\n]*)" _ "${facts}")
set(not_after "${CMAKE_MATCH_1}")
# Now, as the clock has it: SOURCE_DATE_EPOCH, which dates the release, is not the time of signing.
unset(ENV{SOURCE_DATE_EPOCH})
string(TIMESTAMP now "%Y-%m-%d %H:%M:%SZ" UTC)
# Both are written YYYY-MM-DD hh:mm:ssZ, in UTC: they compare as texts.
set(problem "")
if(now STRLESS not_before)
  set(problem "is not valid yet")
elseif(now STRGREATER not_after)
  set(problem "has expired")
else()
  # An extension that is there names every use the certificate may have; without it, any use.
  string(REGEX MATCH "X509v3 Key Usage:[^\n]*\n +([^\n]*)" key_usage "${facts}")
  set(key_usage "${CMAKE_MATCH_1}")
  string(REGEX MATCH "X509v3 Extended Key Usage:[^\n]*\n +([^\n]*)" extended "${facts}")
  set(extended "${CMAKE_MATCH_1}")
  if(key_usage AND NOT key_usage MATCHES "Digital Signature")
    set(problem "is not for code signing (its key usage is ${key_usage})")
  elseif(extended AND NOT extended MATCHES "Code Signing|Any Extended Key Usage")
    set(problem "is not for code signing (its extended key usage is ${extended})")
  endif()
endif()
if(problem)
  stop("the certificate ${subject} in ${PKCS12} ${problem}: it is valid from ${not_before} to "
       "${not_after}, and it is ${now}: ${INPUT} is not signed with it")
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
if(NOT result EQUAL 0)
  stop("osslsigncode could not sign ${INPUT} (${result}): ${sign_output}")
endif()

# What was signed, checked as a seat would: the signature, the file's digest and the certificate's chain
# up to one of the PKCS#12 file's own certificates or of the system's authorities. The time stamp is
# the server's, whose authority the build does not know: it is left out.
set(trusted ${check_dir}/chain.pem)
if(EXISTS /etc/ssl/certs/ca-certificates.crt)
  file(READ ${check_dir}/chain.pem chain)
  file(READ /etc/ssl/certs/ca-certificates.crt system)
  set(trusted ${check_dir}/trusted.pem)
  file(WRITE ${trusted} "${chain}\n${system}")
endif()
execute_process(COMMAND ${OSSLSIGNCODE} verify -ignore-timestamp -CAfile ${trusted} -in ${OUTPUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "[^\n]*(verif|rror|expired)[^\n]*" said "${out}")
  list(JOIN said "\n" said)
  stop("${OUTPUT} is signed, but its signature does not verify against the certificate ${subject} and "
       "its chain (is the chain in ${PKCS12}?):\n${said}")
endif()
if(pass_copy)
  file(REMOVE ${pass_copy})
endif()
file(REMOVE_RECURSE ${check_dir})
