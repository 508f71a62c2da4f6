# Writes the SHA-256 sums of the given files, by their names alone, in the format `sha256sum -c` reads.
# Usage: cmake -DOUTPUT=SHA256SUMS -DFILES=a,b,c -P sums.cmake
string(REPLACE "," ";" files "${FILES}")
set(text "")
foreach(file IN LISTS files)
  file(SHA256 ${file} hash)
  get_filename_component(name ${file} NAME)
  string(APPEND text "${hash}  ${name}\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
