// One running program per user and desktop session: a lock file that the kernel lets go of when its
// holder ends, however it ends, and a Unix-domain socket beside it on which the holder takes
// requests to come forward. Plain POSIX, taken before Qt connects to the display.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::qt {

class SessionLock {
 public:
  enum class Start {
    First,      // this program holds the lock, and takes requests when listener() is valid
    Running,    // another program holds it, was asked to come forward and answered in time
    Unguarded,  // no lock could be had, or its holder did not answer: the program runs all the same
  };

  SessionLock() = default;
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // The user's folder for the lock: `runtimeDir` when it is an absolute path to a folder of the
  // user's own that nobody else may enter, else `tmp`/waktoria-UID, made so (mode 0700) if it is
  // not there; empty when neither is safe.
  static std::string Folder(const char* runtimeDir, const std::string& tmp, uid_t uid);

  // Takes the lock `name` in `folder` and listens beside it; when another program holds it, asks
  // that one to come forward, handing it `token` (the launcher's activation token, if any).
  Start Take(const std::string& folder, const std::string& name, std::string_view token);
  // The same for this process's desktop session, named from its environment.
  Start TakeForThisSession();

  // The socket to watch for requests; -1 when there is none.
  int listener() const { return listener_; }
  // Takes one waiting request: its token when it came from this user, nothing otherwise.
  std::optional<std::string> Accept();

 private:
  int lock_ = -1;
  int listener_ = -1;
  std::string socketPath_;
};

}  // namespace platform::qt
