// Recording stand-in for the system's shutdown: logs when and how it was called, and does nothing
// else. Usage: fake_shutdown LOG ARGV0 [ARGS...]   (a one-line sh wrapper installed as
// /sbin/shutdown supplies LOG and ARGV0). "--verify-fake" as the only argument prints a token and
// logs nothing, so a harness can prove that a path really reaches this program before it lets
// anything else call that path.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "log_escape.h"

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
  return complete ? 0 : 4;
}
