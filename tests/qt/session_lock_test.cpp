// The Linux session lock: one holder per name, a second start handed to it through its socket, a
// lock left by a program that died taking nothing from the next start, and only the user's own
// folder and requests trusted.
#include "qt/session_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using qt::SessionLock;
using Start = SessionLock::Start;
namespace fs = std::filesystem;

constexpr char kName[] = "waktoria-x-_3a7";

class SessionLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/waktoria-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string folder;
};

// Runs `child` in a forked process and returns its exit status (-1 when it did not exit).
int InChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A second start in a child: 0 when it found the lock held and its holder answered, 1 when it
// would run on its own.
int SecondStart(const std::string& folder, const char* token) {
  SessionLock second;
  return second.Take(folder, kName, token) == Start::Running ? 0 : 1;
}

// The holder served as the running program's window does, whenever its descriptor is readable,
// until it is to come forward or `boundMs` have passed: the token it came forward for.
std::optional<std::string> Served(SessionLock& holder, int boundMs = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  pollfd request{holder.listener(), POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&request, 1, static_cast<int>(left.count())) != 1) return {};
    if (std::optional<std::string> token = holder.Serve()) return token;
  }
}

// A second start in a child while `first` takes its request, as the running program does: the
// child's status (as SecondStart's) and the token the holder took.
std::pair<int, std::optional<std::string>> AskedOf(SessionLock& first, const std::string& folder,
                                                   const char* token) {
  const pid_t pid = fork();
  if (pid == 0) _exit(SecondStart(folder, token));
  const std::optional<std::string> taken = Served(first);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return {-1, taken};
  return {WEXITSTATUS(status), taken};
}

TEST_F(SessionLockTest, ASecondStartAsksTheHolderForwardWithItsToken) {
  SessionLock first;
  ASSERT_EQ(first.Take(folder, kName, ""), Start::First);
  ASSERT_GE(first.listener(), 0);
  for (const char* token : {"launcher-token_TIME42", ""}) {
    SCOPED_TRACE(token);
    const auto [status, taken] = AskedOf(first, folder, token);
    EXPECT_EQ(status, 0) << "answered: the second start ends";
    EXPECT_EQ(taken, std::optional<std::string>(token));
  }
  // A holder that takes no request (stopped, hung): the second start runs on its own, within
  // the bound.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(InChild([&] { return SecondStart(folder, "unanswered"); }), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(Served(first), std::optional<std::string>("unanswered")) << "it was asked all the same";
}

// A connection to the holder's socket as any program of the user makes one; -1 when it was
// refused (with `blocking` false, a full queue refuses it).
int Connect(const std::string& folder, bool blocking = true) {
  const std::string path = folder + "/" + kName + ".socket";
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

TEST_F(SessionLockTest, ClientsThatWithholdTheirRequestHoldNothingBack) {
  SessionLock first;
  ASSERT_EQ(first.Take(folder, kName, ""), Start::First);
  // More silent connections than the holder keeps, and one that trickles a byte at a time.
  std::vector<int> silent;
  for (int i = 0; i < 24; ++i) {
    if (i % 8 == 0) {
      EXPECT_EQ(first.Serve(), std::nullopt) << "room in the queue for the rest";
    }
    silent.push_back(Connect(folder));
    ASSERT_GE(silent.back(), 0);
  }
  int trickler = Connect(folder);
  ASSERT_GE(trickler, 0);
  using Clock = std::chrono::steady_clock;
  Clock::duration longest{};
  std::optional<std::string> forwarded;
  const auto serve = [&] {
    const auto before = Clock::now();
    if (std::optional<std::string> token = first.Serve()) forwarded = token;
    longest = std::max(longest, Clock::now() - before);
  };
  const auto until = Clock::now() + std::chrono::milliseconds(800);
  pollfd request{first.listener(), POLLIN, 0};
  auto nextByte = Clock::now();
  const auto trickle = [&] {
    if (Clock::now() < nextByte) return;
    if (send(trickler, "a", 1, MSG_NOSIGNAL) != 1) {  // let go of: it starts again
      close(trickler);
      trickler = Connect(folder);
    }
    nextByte += std::chrono::milliseconds(50);
  };
  while (Clock::now() < until) {
    trickle();
    if (poll(&request, 1, 10) == 1) serve();
  }
  EXPECT_LT(longest, std::chrono::milliseconds(50)) << "serving never waits for a client";
  EXPECT_EQ(forwarded, std::nullopt) << "no request was whole";
  for (const int fd : silent) {
    char answer = 0;
    EXPECT_LE(recv(fd, &answer, 1, MSG_DONTWAIT), 0) << "let go of, unanswered";
    close(fd);
  }

  // The trickler goes on; a second start meanwhile is answered and handed its token.
  const pid_t pid = fork();
  if (pid == 0) _exit(SecondStart(folder, "meanwhile"));
  const auto started = Clock::now();
  std::optional<std::string> taken;
  while (!taken && Clock::now() - started < std::chrono::seconds(5)) {
    trickle();
    if (poll(&request, 1, 10) == 1) taken = first.Serve();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start was answered";
  EXPECT_EQ(taken, std::optional<std::string>("meanwhile"));
  close(trickler);
}

TEST_F(SessionLockTest, RequestsFasterThanAPersonComeForwardAFewTimesASecond) {
  SessionLock first;
  ASSERT_EQ(first.Take(folder, kName, ""), Start::First);
  constexpr int kRequests = 300;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  // A loop of requests as fast as they are taken, each checked for its answer.
  const pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i < kRequests; ++i) {
      const int fd = Connect(folder);
      const std::string token = "t" + std::to_string(i);
      char answer = 0;
      pollfd wait{fd, POLLIN, 0};
      if (fd < 0 || send(fd, token.data(), token.size(), MSG_NOSIGNAL) < 0 ||
          shutdown(fd, SHUT_WR) != 0 || poll(&wait, 1, 2000) != 1 || read(fd, &answer, 1) != 1 ||
          answer != '+') {
        _exit(1);
      }
      close(fd);
    }
    _exit(0);
  }
  std::vector<std::string> forwarded;
  int status = -1;
  pollfd request{first.listener(), POLLIN, 0};
  // Served until the loop is done and the last of it has come forward (or long past that).
  while (Clock::now() - started < std::chrono::seconds(20)) {
    if (status < 0 && waitpid(pid, &status, WNOHANG) == 0) status = -1;
    if (status >= 0 && !forwarded.empty() && forwarded.back() == "t299") break;
    if (poll(&request, 1, 50) != 1) continue;
    if (std::optional<std::string> token = first.Serve()) forwarded.push_back(*token);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  if (status < 0) waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every request was answered";
  ASSERT_FALSE(forwarded.empty());
  EXPECT_EQ(forwarded.back(), "t299") << "the latest request comes forward last";
  EXPECT_LE(forwarded.size(), 2 + took.count() / SessionLock::kForwardIntervalMs)
      << kRequests << " requests in " << took.count() << " ms";
  EXPECT_GE(took.count(), (kRequests / SessionLock::kConnectionsPerInterval - 1) *
                              SessionLock::kForwardIntervalMs)
      << "the loop waited on the full queue";
}

TEST_F(SessionLockTest, ASecondStartEndsInTimeWhenTheHoldersQueueIsFull) {
  SessionLock first;  // takes no request, as a stopped program
  ASSERT_EQ(first.Take(folder, kName, ""), Start::First);
  std::vector<int> queued;
  for (int fd; queued.size() < 64 && (fd = Connect(folder, false)) >= 0;) queued.push_back(fd);
  ASSERT_LT(queued.size(), 64u) << "the queue fills up";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(InChild([&] {
              alarm(10);  // a connect that waits for room in the queue ends here, not at all
              return SecondStart(folder, "queued");
            }),
            1)
      << "it runs as the first does";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  for (const int fd : queued) close(fd);
}

TEST_F(SessionLockTest, ALockLeftByAProgramThatDiedBlocksNothing) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    SessionLock lock;
    const char took = lock.Take(folder, kName, "") == Start::First ? 'y' : 'n';
    (void)!write(ready[1], &took, 1);
    pause();  // holds the lock until it is killed, as a crash would end it
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  close(ready[1]);
  char took = 0;
  ASSERT_EQ(read(ready[0], &took, 1), 1);
  close(ready[0]);
  EXPECT_EQ(took, 'y');
  {
    SessionLock meanwhile;  // the holder lives but answers nothing: a start runs all the same
    EXPECT_EQ(meanwhile.Take(folder, kName, ""), Start::Unguarded);
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  ASSERT_TRUE(fs::exists(folder + "/" + kName + ".lock"));
  ASSERT_TRUE(fs::exists(folder + "/" + kName + ".socket"));

  SessionLock next;
  ASSERT_EQ(next.Take(folder, kName, ""), Start::First);
  ASSERT_GE(next.listener(), 0);  // in place of the dead one's socket
  const auto [status, taken] = AskedOf(next, folder, "after");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(taken, std::optional<std::string>("after"));
}

TEST_F(SessionLockTest, ALockHeldByAnotherProgramOfTheUserLeavesNoSeatWithoutATimer) {
  // Any program of the user can take the lock file; nothing answers for it.
  const int other = open((folder + "/" + kName + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  SessionLock start;
  EXPECT_EQ(start.Take(folder, kName, ""), Start::Unguarded) << "it runs as the first does";
  close(other);
}

TEST_F(SessionLockTest, WithoutAUsableFolderTheProgramRunsUnguarded) {
  const std::string tooLong = folder + "/" + std::string(120, 'f');
  ASSERT_TRUE(fs::create_directory(tooLong));
  for (const std::string& where : {folder + "/missing", std::string(), tooLong}) {
    SCOPED_TRACE(where);
    SessionLock lock;
    EXPECT_EQ(lock.Take(where, kName, ""), Start::Unguarded);
    EXPECT_EQ(lock.listener(), -1);
  }
  SessionLock unnamed;
  EXPECT_EQ(unnamed.Take(folder, "", ""), Start::Unguarded);
}

TEST_F(SessionLockTest, OnlyAFolderOfTheUsersOwnHoldsTheLock) {
  const uid_t me = getuid();
  const std::string runtime = folder + "/runtime";
  const std::string open = folder + "/open";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  const std::string fallback = folder + "/waktoria-" + std::to_string(me);
  const struct {
    const char* runtimeDir;
    uid_t user;
    std::string expected;
  } cases[] = {
      {runtime.c_str(), me, runtime},     {nullptr, me, fallback},
      {"relative/runtime", me, fallback}, {open.c_str(), me, fallback},  // others may enter it
      {runtime.c_str(), me + 1, ""},  // not that user's, and neither is a fallback made by another
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtimeDir ? c.runtimeDir : "(unset)");
    EXPECT_EQ(SessionLock::Folder(c.runtimeDir, folder, c.user), c.expected);
  }
  struct stat made {};
  ASSERT_EQ(lstat(fallback.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);

  // A fallback that somebody put in its place beforehand, as a link or open to others, is refused.
  fs::remove(fallback);
  fs::create_directory_symlink(runtime, fallback);
  EXPECT_EQ(SessionLock::Folder(nullptr, folder, me), "");
  fs::remove(fallback);
  ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
  ASSERT_EQ(chmod(fallback.c_str(), 0755), 0);
  EXPECT_EQ(SessionLock::Folder(nullptr, folder, me), "");
}

TEST_F(SessionLockTest, RequestsFromOtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
  SessionLock first;
  ASSERT_EQ(first.Take(folder, kName, ""), Start::First);
  const std::string socketPath = folder + "/" + kName + ".socket";
  // Opened up here only, so that the other user can reach the socket at all.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
  const int asked = InChild([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 3;
    (void)!write(fd, "x", 1);
    close(fd);
    return 0;
  });
  ASSERT_EQ(asked, 0);
  EXPECT_EQ(Served(first, 300), std::nullopt);
  const auto [status, taken] = AskedOf(first, folder, "mine");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(taken, std::optional<std::string>("mine"));
}

}  // namespace
