// One running program per user and desktop session: a lock file that the kernel lets go of when its
// holder ends, however it ends, and a Unix-domain socket beside it on which the holder takes
// requests to come forward. Plain POSIX, taken before Qt connects to the display.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qt {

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

  // Requests that come faster than a person could start the program bring the window forward once
  // in this long at most, and no more connections than this are taken in that time: past that
  // the listener rests until the interval ends, and another program's loop of connections waits
  // on the full queue instead of costing the window its time.
  static constexpr int kForwardIntervalMs = 250;
  static constexpr int kConnectionsPerInterval = 64;

  // The descriptor to watch for requests, readable while Serve() has something to do; -1 when
  // there is none.
  int listener() const { return events_; }
  // Serves what has come, never waiting for anything: takes new connections of this user, reads
  // what their askers sent so far, answers each request once it is whole, and lets go unanswered
  // of one not whole within its bound (its asker tries again). Returns the token (empty when none
  // came) when the window is to come forward now: at once for a request after a quiet spell, and
  // for requests that follow closer than kForwardIntervalMs once at the end of it, with the latest
  // token.
  std::optional<std::string> Serve();

 private:
  struct Request {
    int fd;
    long long deadlineMs;
    std::string token;
  };
  enum class Read { Waiting, Whole, Broken };

  void Admit(int fd, long long nowMs);
  static Read ReadMore(Request& request);
  void Answer(Request& request);
  void Watch();
  void TakeConnections(bool listening);
  void ArmTimer() const;

  int lock_ = -1;
  int listener_ = -1;
  int events_ = -1;  // an epoll set of the listener, the waiting requests and the timer
  int timer_ = -1;   // due at the next request's bound, deferred coming forward or end of a rest
  std::string socketPath_;
  std::vector<Request> requests_;
  std::optional<std::string> due_;  // the latest request answered but not yet come forward for
  long long forwardedMs_ = -kForwardIntervalMs;
  long long takenSinceMs_ = -kForwardIntervalMs;  // the interval of connections counted in
  int takenSince_ = 0;
  bool listening_ = true;
};

}  // namespace qt
