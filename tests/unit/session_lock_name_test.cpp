// The session lock's name: every start on one desktop session arrives at the same name, other
// sessions at other names, and the name is always a short, plain file name.
#include "platform/session_lock_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::kSessionLockNameMax;
using platform::SessionLockName;

struct Env {
  const char* wayland;
  const char* x11;
  const char* session;
};

std::string NameOf(const Env& e) {
  return SessionLockName(e.wayland, e.x11, e.session);
}

bool PlainFileName(const std::string& name) {
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return !name.empty() && name.size() <= kSessionLockNameMax;
}

TEST(SessionLockName, OneSessionOneName) {
  const struct {
    Env a, b;
    bool same;
  } cases[] = {
      {{"", ":0", ""}, {"", ":0.0", ""}, true},  // the screen is not another session
      {{"", ":0", ""}, {"", ":0.1", ""}, true},  //
      {{"", ":0", ""}, {"", ":1", ""}, false},   //
      {{"", "localhost:10.0", ""}, {"", "localhost:10", ""}, true},
      {{"", "localhost:10", ""}, {"", ":10", ""}, false},
      {{"wayland-0", ":0", ""}, {"wayland-0", ":1", ""}, true},  // Xwayland belongs to it
      {{"wayland-0", "", ""}, {"wayland-1", "", ""}, false},
      {{"wayland-0", "", ""}, {"", "wayland-0", ""}, false},
      {{"", ":0", "3"}, {"", ":0", "4"}, false},  // two logins on one display, one after the other
      {{"", ":0", "3"}, {"", ":0", ""}, false},
      {{"", ":0", "a-b"}, {"", ":0", "a_2db"}, false},  // escaping leaves no two alike
      {{"", ":0", "a"}, {"", "b:0", ""}, false},
      {{"/run/user/1000/wayland-0", "", ""}, {"_run_user_1000_wayland-0", "", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NameOf(c.a) + " / " + NameOf(c.b));
    EXPECT_EQ(NameOf(c.a) == NameOf(c.b), c.same);
    EXPECT_TRUE(PlainFileName(NameOf(c.a)));
    EXPECT_TRUE(PlainFileName(NameOf(c.b)));
  }
}

TEST(SessionLockName, NoDisplayNoName) {
  EXPECT_EQ(SessionLockName("", "", ""), "");
  EXPECT_EQ(SessionLockName("", "", "3"), "");
}

TEST(SessionLockName, LongNamesStayShortAndApart) {
  const std::string base(200, 'w');
  const std::string a = SessionLockName(base + "a", "", "");
  const std::string b = SessionLockName(base + "b", "", "");
  EXPECT_TRUE(PlainFileName(a)) << a;
  EXPECT_TRUE(PlainFileName(b)) << b;
  EXPECT_NE(a, b);
  EXPECT_EQ(a, SessionLockName(base + "a", ":5", ""));
}

}  // namespace
