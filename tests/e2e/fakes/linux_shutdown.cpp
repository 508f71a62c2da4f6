// Recording stand-in for the system's shutdown: logs when and how it was called, then answers as a
// seat would, and does nothing else. Usage: fake_shutdown LOG ARGV0 [ARGS...]   (a one-line sh
// wrapper installed as /sbin/shutdown supplies LOG and ARGV0). "--verify-fake" as the only argument
// prints a token and logs nothing, so a harness can prove that a path really reaches this program
// before it lets anything else call that path. The answer is the first word of the file
// "shutdown-answer" beside LOG: "refuse" plays logind refusing (exit 1 with its message on standard
// error), "flood" a refusal that writes a mebibyte of lines there first, "torrent" one that writes
// there as fast as it can for 10 s first, "words" one whose words hold every line break a box
// honours, bidirectional controls and lines too long for it, "stays" a shutdown that begins (exit
// 0) and leaves the session up; anything else, or no file, is a shutdown that begins and ends the
// session as systemd does: right after the answer every process of the session gets SIGTERM. The
// session is the processes whose environment holds the mark this one got (WAKTORIA_FAKE_SESSION,
// which a harness gives only the programs of its test), never another.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log_escape.h"

namespace {

constexpr char kMarkName[] = "WAKTORIA_FAKE_SESSION";
constexpr std::size_t kShortestMark = 16;  // a harness's random mark, not a word anyone uses

// Whether process `pid` has the entry `wanted` in its environment.
bool HasEntry(int pid, const std::string& wanted) {
  const std::string path = "/proc/" + std::to_string(pid) + "/environ";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string environment;
  char buffer[8192];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && environment.size() < (1u << 20)) {
    environment.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = environment.find('\0', at);
    const std::size_t stop = end == std::string::npos ? environment.size() : end;
    if (environment.compare(at, stop - at, wanted) == 0) return true;
    at = stop + 1;
  }
  return false;
}

// systemd ends a session's processes once the poweroff job is queued, which is when shutdown
// answers. A child of this fake does it once the fake has answered, with nothing of the command's
// standard error held open.
void EndTheSessionAfterTheAnswer() {
  const char* mark = std::getenv(kMarkName);
  if (mark == nullptr || std::strlen(mark) < kShortestMark) return;
  const std::string wanted = std::string(kMarkName) + "=" + mark;
  const pid_t fake = getpid();
  if (fork() != 0) return;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
  for (int i = 0; i < 2000 && getppid() == fake; ++i) usleep(1000);  // the answer is given
  const pid_t self = getpid();
  DIR* processes = opendir("/proc");
  if (processes == nullptr) _exit(0);
  while (const dirent* entry = readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 1 || pid == self) continue;
    // The pidfd pins the process whose environment is read: only that one can get the signal.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) continue;
    if (HasEntry(static_cast<int>(pid), wanted)) {
      syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    }
    close(pidfd);
  }
  closedir(processes);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Taken first, so the log shows when the call arrived (same clock as Python's time.monotonic()).
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (argc < 3) {
    std::fputs("usage: fake_shutdown LOG ARGV0 [ARGS...]\n", stderr);
    return 2;
  }
  if (argc == 4 && std::strcmp(argv[3], "--verify-fake") == 0) {
    std::printf("WAKTORIA-FAKE-SHUTDOWN-OK %s\n", argv[2]);
    return 0;
  }
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%lld.%09ld", static_cast<long long>(now.tv_sec), now.tv_nsec);
  std::string line = std::string(stamp) + '\t' + std::to_string(getpid());
  for (int i = 2; i < argc; ++i) line += '\t' + Escaped(argv[i]);
  line += '\n';
  const int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 3;
  const bool complete = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  if (!complete) return 4;

  std::string answerPath = argv[1];
  const std::string::size_type slash = answerPath.rfind('/');
  answerPath = (slash == std::string::npos ? std::string() : answerPath.substr(0, slash + 1)) +
               "shutdown-answer";
  char answer[32] = {};
  if (FILE* f = std::fopen(answerPath.c_str(), "r")) {
    if (std::fscanf(f, "%31s", answer) != 1) answer[0] = '\0';
    std::fclose(f);
  }
  if (std::strcmp(answer, "flood") == 0) {
    const std::string filler(63, 'x');
    for (int i = 0; i < 16384; ++i) std::fprintf(stderr, "%05d %s\n", i, filler.c_str());
    std::fputs("Failed to power off system via logind: Access denied\n", stderr);
    return 1;
  }
  if (std::strcmp(answer, "torrent") == 0) {
    std::string lines;
    while (lines.size() < 65536) lines += "Failed to power off system via logind: Access denied\n";
    timespec at{};
    do {
      if (write(STDERR_FILENO, lines.data(), lines.size()) < 0) return 5;
      clock_gettime(CLOCK_MONOTONIC, &at);
    } while (at.tv_sec - now.tv_sec < 10);
  }
  if (std::strcmp(answer, "words") == 0) {
    std::string words = "Failed to power off system via logind:\rAccess denied\xE2\x80\xA8";
    words += "\xE2\x80\xAEKO nwodtuhs\xE2\x80\xAC \xE2\x81\xA7isolated\xE2\x81\xA9\n";
    for (int i = 0; i < 20; ++i) words += "wrapping words ";
    words += "\n" + std::string(150, 'W') + "\r\n";
    for (int i = 1; i <= 12; ++i) words += "cr " + std::to_string(i) + "\r";
    for (int i = 1; i <= 12; ++i) words += "ls " + std::to_string(i) + "\xE2\x80\xA8";
    words += "the last line, which wraps: " + std::string(20, 'x');
    for (int i = 0; i < 10; ++i) words += " and more words";
    std::fputs(words.c_str(), stderr);
    return 1;
  }
  if (std::strcmp(answer, "refuse") == 0 || std::strcmp(answer, "torrent") == 0) {
    std::fputs("Failed to power off system via logind: Access denied\n", stderr);
    return 1;
  }
  if (std::strcmp(answer, "stays") != 0) EndTheSessionAfterTheAnswer();
  return 0;
}
