// UTF-8 <-> UTF-16 with the system's converter; invalid input becomes U+FFFD rather than failing.
#include "win32/text.h"

#include <windows.h>

#include "host/form_host.h"

namespace win32 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

std::wstring DisplayText(std::string_view utf8) {
  return Widen(host::WithLineBreaks(utf8, "\r\n"));
}

}  // namespace win32
