// One running program per desktop session: a named mutex in the session's own namespace, which the
// system lets go of when its holder ends, however it ends, and the running window brought forward
// for a second start.
#pragma once

#include <windows.h>

namespace win32 {

class SessionLock {
 public:
  // Takes the lock `name` ("Local\..." for this session). Where it cannot be had for another reason
  // than another holder (such as one of another user in this session), nobody holds it: the
  // program runs all the same.
  explicit SessionLock(const wchar_t* name);
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  bool AnotherRuns() const { return another_; }

 private:
  HANDLE mutex_ = nullptr;
  bool another_ = false;
};

// Brings the window of class `windowClass` forward, restored if minimised, once it answers; only a
// window of a process that runs this same program file counts. Waits for it up to
// platform::kSecondStartAnswerMs, as the program that holds the lock may not have made it yet.
// False when none came or none answered: whatever holds the lock shows no timer to bring forward.
bool BringForward(const wchar_t* windowClass);

}  // namespace win32
