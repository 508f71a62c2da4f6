// UTF-8 texts of the core as the UTF-16 texts of the Windows API, converted only at this edge.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::wstring Widen(std::string_view utf8);

// A caption as a control shows it: a carriage return on its own breaks the line, as the forms run
// time shows it, so it becomes the CR LF pair that the Windows text functions break on.
std::wstring DisplayText(std::string_view utf8);

}  // namespace win32
