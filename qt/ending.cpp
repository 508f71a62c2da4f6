// The end on Linux: /sbin/shutdown by absolute path, watched while the window's events go on, the
// wait for the session's end, what holds it back, and the process end that lets nothing run
// afterwards.
#include "qt/ending.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace qt {
namespace {

[[noreturn]] void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);  // no destructors, no close handler, no other event: the program is over
}

// Whether the session's end is what ends the process now. Read by a signal handler and at exit.
volatile sig_atomic_t endsWithSession = 0;

// The session is ending (systemd's SIGTERM, or the display going): the program's end is done.
// Only the process ends here, which is safe in a signal handler.
void SessionEnds(int) {
  _exit(0);
}

// Qt ends the process with exit(1) when it loses the X server; while the shutdown is under way
// that is the session's end, not a failure.
void AtExit() {
  if (endsWithSession) _exit(0);
}

void EndWithSession(bool on) {
  static const bool registered = std::atexit(AtExit) == 0;
  static struct sigaction before[2];
  static bool saved = false;
  static const int kSignals[2] = {SIGTERM, SIGHUP};
  (void)registered;
  if (on == (endsWithSession != 0)) return;
  if (on) {
    struct sigaction ends {};
    ends.sa_handler = SessionEnds;
    sigfillset(&ends.sa_mask);  // nothing else runs first
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &ends, &before[i]);
    saved = true;
    endsWithSession = 1;
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int signal : kSignals) sigaddset(&wanted, signal);
    pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
    return;
  }
  endsWithSession = 0;
  if (saved) {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &before[i], nullptr);
  }
}

bool AwaitEnd(int boundMs) {
  QEventLoop wait;
  QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
  wait.exec();
  return false;
}

// What /proc says of a process: its name, or nothing.
std::string ProcessName(unsigned pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char name[64];
  const ssize_t n = ::read(fd, name, sizeof name);
  ::close(fd);
  std::string said = n > 0 ? std::string(name, static_cast<std::size_t>(n)) : "";
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

std::string UserName(unsigned uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

// logind's block inhibitors of the shutdown held by other users. Asked only after a refusal, with a
// short bound, so that a bus that is slow or absent costs the report little.
std::vector<Inhibitor> BlockingInhibitors(int boundMs) {
  std::vector<Inhibitor> found;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return found;
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, boundMs));
  if (!watcher.isFinished()) {
    QEventLoop wait;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
    wait.exec();
  }
  if (!watcher.isFinished() || watcher.isError()) return found;
  const QDBusMessage reply = watcher.reply();
  if (reply.signature() != QStringLiteral("a(ssssuu)") || reply.arguments().size() != 1) {
    return found;
  }
  const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
  list.beginArray();
  while (!list.atEnd()) {
    QString what;
    QString who;
    QString why;
    QString mode;
    uint uid = 0;
    uint pid = 0;
    list.beginStructure();
    list >> what >> who >> why >> mode >> uid >> pid;
    list.endStructure();
    // logind lets a user's own block inhibitors pass: only another user's can be why.
    if (mode != QStringLiteral("block") || !what.split(u':').contains(QStringLiteral("shutdown")) ||
        uid == ::getuid()) {
      continue;
    }
    found.push_back({who.toStdString(), why.toStdString(), pid, ProcessName(pid), UserName(uid)});
  }
  list.endArray();
  return found;
}

// Another program's words, on one line and cut to `bytes`, never inside a UTF-8 character.
std::string OneLine(std::string text, std::size_t bytes) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
  }
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The child started, and not yet reaped.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int errors) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  // Every signal as a new program expects it: none blocked, none ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn, not spawnp: the path as given, with neither a shell nor a PATH search. It shares
  // the program's memory until the exec rather than copying its page tables, as a fork would.
  const int failed =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return failed == 0 ? pid : -1;
}

// Reads what is waiting on `fd` into `said`, a few chunks at a time so that a command that writes
// without pause cannot hold the window's events (and the bound) up.
enum class Read { Ended, Drained, More };  // its end (or an error); nothing waits; more may wait
Read ReadAvailable(int fd, platform::KeptOutput& said) {
  char buffer[16384];
  for (int chunks = 0; chunks < 64;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      said.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
      ++chunks;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN ? Read::Drained : Read::Ended;
  }
  return Read::More;
}

// Reaps `pid` if it has ended; its status then.
std::optional<int> Reaped(pid_t pid, int options) {
  int status = 0;
  pid_t got = -1;
  do {
    got = ::waitpid(pid, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return std::nullopt;
  return status;
}

platform::CommandRun RunToEnd(const std::string& program, const std::vector<std::string>& args,
                              int boundMs) {
  platform::CommandRun run;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return run;
  Fd errors(ends[0]);
  Fd errorsEnd(ends[1]);
  const pid_t pid = Spawn(program, args, errorsEnd.get());
  errorsEnd.Close();  // the child's alone now: its end, and its children's, closes the pipe
  if (pid < 0) return run;
  run.started = true;
  ::fcntl(errors.get(), F_SETFL, ::fcntl(errors.get(), F_GETFL) | O_NONBLOCK);
  platform::KeptOutput said;
  std::optional<int> status;
  {
    // The window's events go on meanwhile (it paints, and ignores what the user does), so that a
    // slow answer leaves no dead window on the screen. What the command says is read as it comes,
    // however much (a full pipe would hold it up), and only a bounded part of it kept.
    QEventLoop wait;
    QSocketNotifier reader(errors.get(), QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, &wait, [&] {
      if (ReadAvailable(errors.get(), said) == Read::Ended) reader.setEnabled(false);
    });
    // The child's end wakes the loop through a pidfd; a kernel without one is asked every 5 ms.
    Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    std::optional<QSocketNotifier> endWatch;
    QTimer endPoll;
    auto check = [&] {
      status = Reaped(pid, WNOHANG);
      if (status) wait.quit();
    };
    if (ended.get() >= 0) {
      endWatch.emplace(ended.get(), QSocketNotifier::Read);
      QObject::connect(&*endWatch, &QSocketNotifier::activated, &wait, check);
    } else {
      QObject::connect(&endPoll, &QTimer::timeout, &wait, check);
      endPoll.start(5);
    }
    QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
    check();
    if (!status) wait.exec();
  }
  if (!status) {
    // No answer within the bound: it is ended, and reaped, so that nothing of it runs on.
    ::kill(pid, SIGKILL);
    Reaped(pid, 0);
    return run;
  }
  // What it wrote just before it ended; a child of its own that writes on is not waited for.
  for (int i = 0; i < 16 && ReadAvailable(errors.get(), said) == Read::More; ++i) {
  }
  run.finished = true;
  run.signalled = WIFSIGNALED(*status);
  if (!run.signalled) run.status = static_cast<unsigned long>(WEXITSTATUS(*status));
  said.Into(run);
  return run;
}

}  // namespace

EndHooks SystemHooks() {
  return {RunToEnd, ExitNow, EndWithSession, AwaitEnd, BlockingInhibitors};
}

std::string InhibitorLine(const Inhibitor& inhibitor) {
  std::string line = "Operation inhibited by \"" + OneLine(inhibitor.who, 24) + "\" (PID " +
                     std::to_string(inhibitor.pid);
  if (!inhibitor.comm.empty()) line += " \"" + OneLine(inhibitor.comm, 16) + "\"";
  line += ", user " + OneLine(inhibitor.user, 16) + "), reason is \"" + OneLine(inhibitor.why, 48) +
          "\".";
  return line;
}

std::vector<std::string> LinuxArgvFor(platform::PowerOff) {
  return {"/sbin/shutdown", "-h", "now"};
}

Ending::Ending(EndHooks hooks, ServedWindow& window) : hooks_(std::move(hooks)), window_(window) {}

platform::CommandRun Ending::RunEndCommand(platform::PowerOff form, int boundMs) {
  const std::vector<std::string> argv = LinuxArgvFor(form);
  // systemd ends the session's processes as soon as the poweroff job is queued, which may be
  // before this process has seen the command's answer.
  hooks_.endWithSession(true);
  platform::CommandRun run = hooks_.run(argv.front(), {argv.begin() + 1, argv.end()}, boundMs);
  for (const std::string& a : argv) run.command += (run.command.empty() ? "" : " ") + a;
  run.meaning =
      run.status == 0 ? platform::EndAnswer::Kind::Began : platform::EndAnswer::Kind::Failed;
  if (run.finished && !run.signalled && run.status == 0) return run;
  hooks_.endWithSession(false);  // the session goes on: a signal now ends a failed end
  if (run.finished && !run.signalled) {
    // polkit's words alone do not say that another program holds the shutdown back.
    for (const Inhibitor& holder : hooks_.inhibitors(kInhibitorsBoundMs)) {
      if (!run.said.empty() && run.said.back() != '\n') run.said += '\n';
      run.said += InhibitorLine(holder) + '\n';
    }
  }
  return run;
}

platform::SessionEnd Ending::AwaitSessionEnd(int boundMs, bool) {
  if (hooks_.awaitSessionEnd(boundMs)) return platform::SessionEnd::Ended;
  hooks_.endWithSession(false);
  return platform::SessionEnd::Unended;
}

void Ending::ShowReport(std::string_view message) {
  // Also into the session's log, for an operator who finds the seat later.
  std::fprintf(stderr, "waktoria: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  ShowFailureBox(window_.BoxOwner(), message);
}

void Ending::End(int status) {
  hooks_.exit(status);
  ExitNow(status);  // a hook that returned must still not let the program go on
}

}  // namespace qt
