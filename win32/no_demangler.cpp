// Keeps the C++ runtime's name demangler out of the program file: only the runtime's verbose
// terminate handler asks for it, to print the type of an uncaught exception, and this program
// catches every exception at its window procedure. Without this definition the demangler adds some
// 45 KiB.
#include <cstddef>

extern "C" char* __cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status) *status = -2;  // "not a valid mangled name": the caller prints the raw name
  return nullptr;
}
