# Writes the SHA-256 sums of the named files in DIR, by their names alone, in the format `sha256sum -c`
# reads, as DIR/SHA256SUMS.
# Usage: cmake -DDIR=folder -DNAMES=a,b,c -P sums.cmake
string(REPLACE "," ";" names "${NAMES}")
set(text "")
foreach(name IN LISTS names)
  file(SHA256 "${DIR}/${name}" hash)
  string(APPEND text "${hash}  ${name}\n")
endforeach()
file(WRITE "${DIR}/SHA256SUMS.new" "${text}")
file(RENAME "${DIR}/SHA256SUMS.new" "${DIR}/SHA256SUMS")
