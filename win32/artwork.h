// Where the program file keeps the artwork the control table names: each file's resource number,
// as waktoria.rc.in gives it.
#pragma once

#include <string_view>

#include "win32/resource.h"

namespace win32 {

// The resource number of a file of resources/ that the table names (the window's picture and icon,
// a button's picture); 0 for a name that is not compiled in.
constexpr int ArtworkResource(std::string_view file) {
  constexpr struct {
    std::string_view file;
    int id;
  } kArtwork[] = {{"waktoria.ico", IDI_WAKTORIA},
                  {"smile.ico", IDI_SMILE},
                  {"sad.ico", IDI_SAD},
                  {"waktoria.gif", IDR_PICTURE}};
  for (const auto& a : kArtwork) {
    if (a.file == file) return a.id;
  }
  return 0;
}

}  // namespace win32
