// The name of the lock that keeps one running program per desktop session, made from what the
// environment says of the session, so that every start on that session arrives at the same name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Longest name SessionLockName gives: with the user's runtime folder before it and a suffix after
// it, a path to it still fits a Unix-domain socket's 108 bytes.
inline constexpr std::size_t kSessionLockNameMax = 64;

// A second start that finds the lock held waits this long, all told, for the running program to
// answer: it may be between taking the lock and listening, or just ending. One that does not
// answer in time (stopped, hung, or no Waktoria at all) is not taken to show a timer.
inline constexpr int kSecondStartAnswerMs = 1000;

// The lock's name for the desktop session the program shows on: its Wayland display when there is
// one (an X display in the same session is that session's Xwayland), else its X display without
// the screen number (":0.0" is ":0"), and the login session when it is known. Only letters, digits,
// ".", "-" and "_" (the rest escaped, so that different sessions never share a name), at most
// kSessionLockNameMax characters. Empty when there is no display to name.
std::string SessionLockName(std::string_view waylandDisplay, std::string_view x11Display,
                            std::string_view loginSession);

}  // namespace platform
