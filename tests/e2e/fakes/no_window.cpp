// Stands in for a program whose window never comes, for the harness's own test of what it says
// then: `hang` waits on a second thread for ever, `exit N` ends with status N, `abort` ends by
// SIGABRT (a status under Wine).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

[[noreturn]] void wait_for_ever() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
    return std::atoi(argv[2]);
  }
  if (argc == 2 && std::strcmp(argv[1], "abort") == 0) {
    std::abort();
  }
  std::thread waiter(wait_for_ever);
  waiter.join();
  return 0;
}
