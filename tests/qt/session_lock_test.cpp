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

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {

using platform::qt::SessionLock;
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

// A second start in a child while `first` takes its request, as the running program does: the
// child's status (as SecondStart's) and the token the holder took.
std::pair<int, std::optional<std::string>> AskedOf(SessionLock& first, const std::string& folder,
                                                   const char* token) {
  const pid_t pid = fork();
  if (pid == 0) _exit(SecondStart(folder, token));
  std::optional<std::string> taken;
  pollfd request{first.listener(), POLLIN, 0};
  if (poll(&request, 1, 5000) == 1) taken = first.Accept();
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
  EXPECT_EQ(first.Accept(), std::optional<std::string>("unanswered"))
      << "it was asked all the same";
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
  EXPECT_EQ(first.Accept(), std::nullopt);
  const auto [status, taken] = AskedOf(first, folder, "mine");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(taken, std::optional<std::string>("mine"));
}

}  // namespace
