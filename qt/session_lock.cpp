// The session lock on Linux: flock() on a file in the user's runtime folder (released by the
// kernel when the holder dies) and a listening Unix-domain socket, checked by its peer's uid.
#include "qt/session_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/session_lock_name.h"

namespace qt {
namespace {

constexpr long kAttemptPauseNs = 20'000'000;
// The holder's answer, once it has taken the request.
constexpr char kAnswer = '+';
// The request's token arrives with the connection, and the asker ends it at once; one not whole
// in this long is let go of, unanswered. Nothing waits for it meanwhile.
constexpr int kRequestBoundMs = 200;
constexpr std::size_t kTokenMax = 512;
// However many connect: the requests kept at once (the oldest let go of for a new one), and the
// connections taken in one turn of the window's events.
constexpr std::size_t kRequestsMax = 16;
constexpr int kAcceptsPerTurn = 32;

bool PrivateFolderOf(const char* path, uid_t uid) {
  struct stat st {};
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
         (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof addr.sun_path) return false;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Listen(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Whatever lies there was left by a holder that is gone: this process holds the lock now.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Whether the holder listening at `path` took the request and answered before `deadlineMs`; false
// also when nobody listens there, or its queue is full (a holder stopped or swamped).
bool Ask(const std::string& path, std::string_view token, long long deadlineMs) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A local connection is made at once or refused at once (EAGAIN with the queue full): it never
  // waits for the holder.
  bool asked = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (asked && !token.empty() && token.size() <= kTokenMax) {
    // A new connection's buffer takes the whole token.
    asked =
        send(fd, token.data(), token.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(token.size());
  }
  // The request is whole: the holder reads to its end, then answers.
  if (asked) shutdown(fd, SHUT_WR);
  bool answered = false;
  pollfd wait{fd, POLLIN, 0};
  while (asked && !answered) {
    const long long left = deadlineMs - NowMs();
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) != 1) break;
    char got = 0;
    const ssize_t n = read(fd, &got, 1);
    if (n <= 0) break;
    answered = got == kAnswer;
  }
  close(fd);
  return answered;
}

bool Printable(const std::string& text) {
  for (char c : text) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

SessionLock::~SessionLock() {
  for (const Request& request : requests_) close(request.fd);
  if (timer_ >= 0) close(timer_);
  if (events_ >= 0) close(events_);
  // The socket goes while the lock is still held, so that it is never another holder's.
  if (listener_ >= 0) {
    unlink(socketPath_.c_str());
    close(listener_);
  }
  if (lock_ >= 0) close(lock_);
}

std::string SessionLock::Folder(const char* runtimeDir, const std::string& tmp, uid_t uid) {
  if (runtimeDir && runtimeDir[0] == '/' && PrivateFolderOf(runtimeDir, uid)) return runtimeDir;
  const std::string own = tmp + "/waktoria-" + std::to_string(uid);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateFolderOf(own.c_str(), uid) ? own : std::string();
}

SessionLock::Start SessionLock::Take(const std::string& folder, const std::string& name,
                                     std::string_view token) {
  if (folder.empty() || name.empty()) return Start::Unguarded;
  const std::string base = folder + "/" + name;
  const std::string socketPath = base + ".socket";
  sockaddr_un fits;
  if (!FillAddress(socketPath, fits)) return Start::Unguarded;
  const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Start::Unguarded;
  const long long deadline = NowMs() + platform::kSecondStartAnswerMs;
  while (NowMs() < deadline) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_ = fd;
      socketPath_ = socketPath;
      listener_ = Listen(socketPath);
      if (listener_ >= 0) Watch();
      return Start::First;
    }
    if (errno != EWOULDBLOCK) break;
    if (Ask(socketPath, token, deadline)) {
      close(fd);
      return Start::Running;
    }
    const timespec pause{0, kAttemptPauseNs};
    nanosleep(&pause, nullptr);
  }
  // No answer: whatever holds the lock shows no timer that can be brought forward, and a seat
  // without a timer is worse than two windows. This one runs as the first does.
  close(fd);
  return Start::Unguarded;
}

SessionLock::Start SessionLock::TakeForThisSession() {
  const std::string name =
      platform::SessionLockName(Env("WAYLAND_DISPLAY"), Env("DISPLAY"), Env("XDG_SESSION_ID"));
  const std::string folder = Folder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", getuid());
  return Take(folder, name, Env("XDG_ACTIVATION_TOKEN"));
}

void SessionLock::Watch() {
  events_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event listening{EPOLLIN, {}};
  epoll_event timing{EPOLLIN, {}};
  listening.data.fd = listener_;
  timing.data.fd = timer_;
  if (events_ < 0 || timer_ < 0 || epoll_ctl(events_, EPOLL_CTL_ADD, listener_, &listening) != 0 ||
      epoll_ctl(events_, EPOLL_CTL_ADD, timer_, &timing) != 0) {
    // Nothing to watch: a second start gets no answer and runs as the first does.
    if (events_ >= 0) close(events_);
    events_ = -1;
  }
}

SessionLock::Read SessionLock::ReadMore(Request& request) {
  char buffer[kTokenMax + 1];
  for (;;) {
    const ssize_t got = read(request.fd, buffer, sizeof buffer);
    if (got == 0) return Read::Whole;
    if (got < 0) return errno == EAGAIN || errno == EINTR ? Read::Waiting : Read::Broken;
    request.token.append(buffer, static_cast<std::size_t>(got));
    // Longer than any token: no start's request.
    if (request.token.size() > kTokenMax) return Read::Broken;
  }
}

void SessionLock::Answer(Request& request) {
  // Answered once the request is whole: this program lives and takes requests; it comes forward
  // next. An asker that gave up is no reason to end.
  (void)!send(request.fd, &kAnswer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(request.fd);
  if (!Printable(request.token)) request.token.clear();
  due_ = std::move(request.token);
}

void SessionLock::Admit(int fd, long long nowMs) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
    close(fd);
    return;
  }
  Request request{fd, nowMs + kRequestBoundMs, {}};
  const Read state = ReadMore(request);  // an asker has mostly sent all of it by now
  if (state == Read::Whole) {
    Answer(request);
    return;
  }
  epoll_event readable{EPOLLIN, {}};
  readable.data.fd = fd;
  if (state == Read::Broken || epoll_ctl(events_, EPOLL_CTL_ADD, fd, &readable) != 0) {
    close(fd);
    return;
  }
  if (requests_.size() >= kRequestsMax) {
    close(requests_.front().fd);
    requests_.erase(requests_.begin());
  }
  requests_.push_back(std::move(request));
}

void SessionLock::TakeConnections(bool listening) {
  if (listening == listening_) return;
  epoll_event events{listening ? static_cast<std::uint32_t>(EPOLLIN) : 0u, {}};
  events.data.fd = listener_;
  if (epoll_ctl(events_, EPOLL_CTL_MOD, listener_, &events) == 0) listening_ = listening;
}

void SessionLock::ArmTimer() const {
  long long dueMs = due_ ? forwardedMs_ + kForwardIntervalMs : -1;
  if (!listening_) {
    const long long restEndMs = takenSinceMs_ + kForwardIntervalMs;
    if (dueMs < 0 || restEndMs < dueMs) dueMs = restEndMs;
  }
  for (const Request& request : requests_) {
    if (dueMs < 0 || request.deadlineMs < dueMs) dueMs = request.deadlineMs;
  }
  itimerspec when{};  // all zero: disarmed
  if (dueMs >= 0) {
    when.it_value.tv_sec = static_cast<time_t>(dueMs / 1000);
    when.it_value.tv_nsec = static_cast<long>(dueMs % 1000) * 1'000'000;
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

std::optional<std::string> SessionLock::Serve() {
  if (events_ < 0) return std::nullopt;
  // Level-triggered: what is left unserved here is reported again on the next turn.
  epoll_event ready[kRequestsMax + 2];
  (void)!epoll_wait(events_, ready, static_cast<int>(std::size(ready)), 0);
  std::uint64_t expirations = 0;
  (void)!read(timer_, &expirations, sizeof expirations);
  const long long now = NowMs();
  if (now - takenSinceMs_ >= kForwardIntervalMs) {
    takenSinceMs_ = now;
    takenSince_ = 0;
  }
  for (int taken = 0; taken < kAcceptsPerTurn && takenSince_ < kConnectionsPerInterval; ++taken) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    ++takenSince_;
    Admit(fd, now);
  }
  TakeConnections(takenSince_ < kConnectionsPerInterval);
  std::vector<Request> waiting;
  for (Request& request : requests_) {
    const Read state = ReadMore(request);
    if (state == Read::Whole) {
      Answer(request);
    } else if (state == Read::Broken || request.deadlineMs <= now) {
      close(request.fd);  // unanswered: an asker that is still there tries again
    } else {
      waiting.push_back(std::move(request));
    }
  }
  requests_ = std::move(waiting);
  std::optional<std::string> forward;
  if (due_ && now - forwardedMs_ >= kForwardIntervalMs) {
    forward = std::move(due_);
    due_.reset();
    forwardedMs_ = now;
  }
  ArmTimer();
  return forward;
}

}  // namespace qt
