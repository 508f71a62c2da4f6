// The session lock's name: the display and login session, escaped and bounded in length.
#include "platform/session_lock_name.h"

#include <cstdint>

#include "platform/x_display_name.h"

namespace platform {
namespace {

bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

// Each character other than a letter, digit or "." as "_" and two hex digits, so that no two
// inputs meet in one name and "-" is left to separate the parts.
void AppendEscaped(std::string& out, std::string_view part) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : part) {
    if (Plain(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '_';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

// FNV-1a: a long name keeps its start readable and ends in the digest of the whole.
std::uint64_t Digest(std::string_view text) {
  std::uint64_t h = 14695981039346656037ULL;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

std::string SessionLockName(std::string_view waylandDisplay, std::string_view x11Display,
                            std::string_view loginSession) {
  const bool wayland = !waylandDisplay.empty();
  const std::string_view display = wayland ? waylandDisplay : SplitXDisplay(x11Display).display;
  if (display.empty()) return {};
  std::string name = "waktoria-";
  if (!loginSession.empty()) {
    AppendEscaped(name, loginSession);
    name += '-';
  }
  name += wayland ? "wl-" : "x-";
  AppendEscaped(name, display);
  if (name.size() <= kSessionLockNameMax) return name;
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t digest = Digest(name);
  name.resize(kSessionLockNameMax - 17);
  name += '-';
  for (int i = 0; i < 16; ++i, digest >>= 4) name += kHex[digest & 0xF];
  return name;
}

}  // namespace platform
