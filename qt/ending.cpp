// The end on Linux: /sbin/shutdown by absolute path, watched while the window's events go on, and
// the process end that lets nothing run afterwards.
#include "qt/ending.h"

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform::qt {
namespace {

[[noreturn]] void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);  // no destructors, no close handler, no other event: the program is over
}

CommandRun RunToEnd(const std::string& program, const std::vector<std::string>& args, int boundMs) {
  QStringList arguments;
  for (const std::string& a : args) arguments.append(QString::fromStdString(a));
  QProcess process;
  // An absolute program path: QProcess runs it directly, with neither a shell nor a PATH search.
  process.setProgram(QString::fromStdString(program));
  process.setArguments(arguments);
  process.setStandardOutputFile(QProcess::nullDevice());
  CommandRun run;
  process.start();
  if (!process.waitForStarted()) return run;
  run.started = true;
  if (process.state() != QProcess::NotRunning) {
    // The window's events go on meanwhile (it paints, and ignores what the user does), so that a
    // slow answer leaves no dead window on the screen.
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) wait.exec();
  }
  run.finished = process.state() == QProcess::NotRunning;
  if (run.finished) {
    run.signalled = process.exitStatus() != QProcess::NormalExit;
    if (!run.signalled) run.status = static_cast<unsigned long>(process.exitCode());
    run.said = process.readAllStandardError().toStdString();
  }
  return run;  // one still running is ended with the QProcess
}

}  // namespace

Hooks SystemHooks() {
  return {RunToEnd, ExitNow};
}

std::vector<std::string> LinuxArgvFor(PowerOff) {
  return {"/sbin/shutdown", "-h", "now"};
}

Ending::Ending(Hooks hooks, ServedWindow& window) : hooks_(std::move(hooks)), window_(window) {}

CommandRun Ending::RunEndCommand(PowerOff form, int boundMs) {
  const std::vector<std::string> argv = LinuxArgvFor(form);
  CommandRun run = hooks_.run(argv.front(), {argv.begin() + 1, argv.end()}, boundMs);
  for (const std::string& a : argv) run.command += (run.command.empty() ? "" : " ") + a;
  run.meaning = run.status == 0 ? EndAnswer::Kind::Began : EndAnswer::Kind::Failed;
  return run;
}

void Ending::ShowReport(std::string_view message) {
  ShowFailureBox(window_.BoxOwner(), message);
}

void Ending::End(int status) {
  hooks_.exit(status);
  ExitNow(status);  // a hook that returned must still not let the program go on
}

}  // namespace platform::qt
