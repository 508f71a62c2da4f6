// Loads each DLL named on its command line the way a program that trusts the search order would
// (LoadLibraryW with the bare name): the check that a DLL planted beside a program is really taken.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    if (!LoadLibraryW(argv[i])) ++failed;
  }
  return failed;
}
