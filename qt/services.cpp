// The platform services on Qt: the question and warning boxes, the end command by
// absolute path and its answer, and the process end that lets nothing run afterwards.
#include "qt/services.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "qt/text.h"

namespace platform::qt {
namespace {

// A box is only as wide as its text; a short prompt would leave the window manager too little room
// for the title ("System Message"), so the box is widened to hold it.
void KeepTitleWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // The title in a bold title-bar font, and the title bar's icon and buttons besides.
  const int wanted =
      box.fontMetrics().horizontalAdvance(box.windowTitle()) + 10 * box.fontMetrics().height();
  grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

[[noreturn]] void ExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);  // no destructors, no close handler, no other event: the program is over
}

RunResult RunToEnd(const std::string& program, const std::vector<std::string>& args, int boundMs) {
  QStringList arguments;
  for (const std::string& a : args) arguments.append(QString::fromStdString(a));
  QProcess process;
  // An absolute program path: QProcess runs it directly, with neither a shell nor a PATH search.
  process.setProgram(QString::fromStdString(program));
  process.setArguments(arguments);
  process.setStandardOutputFile(QProcess::nullDevice());
  RunResult result;
  process.start();
  if (!process.waitForStarted()) return result;
  result.started = true;
  if (process.state() != QProcess::NotRunning) {
    // The window's events go on meanwhile (it paints, and ignores what the user does), so that a
    // slow answer leaves no dead window on the screen.
    QEventLoop wait;
    QObject::connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) wait.exec();
  }
  result.finished = process.state() == QProcess::NotRunning;
  if (result.finished) {
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errorOutput = process.readAllStandardError().toStdString();
  }
  return result;  // one still running is ended with the QProcess
}

}  // namespace

Hooks SystemHooks() {
  return {RunToEnd, ExitNow};
}

std::vector<std::string> LinuxArgvFor(PowerOff) {
  return {"/sbin/shutdown", "-h", "now"};
}

EndAnswer AnswerFor(const std::vector<std::string>& argv, const RunResult& result, int boundMs) {
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + a;
  const std::string quoted = "\"" + command + "\"";
  if (!result.finished)
    return {EndAnswer::Kind::Failed,
            quoted + " did not finish within " + std::to_string(boundMs / 1000) + " s."};
  if (result.exitCode == 0) return {};
  std::string why = result.exitCode < 0
                        ? quoted + " was ended by a signal"
                        : quoted + " ended with status " + std::to_string(result.exitCode);
  const std::string said = QuotedOutput(result.errorOutput);
  if (!said.empty()) why += ": " + said;
  return {EndAnswer::Kind::Failed, why};
}

Services::Services(Hooks hooks, ServedWindow& window) : hooks_(std::move(hooks)), window_(window) {}

bool Services::Confirm(std::string_view prompt, std::string_view title) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(prompt), QMessageBox::NoButton,
                  window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.setDefaultButton(box.addButton(QMessageBox::Yes));
  box.setEscapeButton(box.addButton(QMessageBox::No));
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void Services::Warn(std::string_view prompt, std::string_view title) {
  QMessageBox box(QMessageBox::Warning, FromUtf8(title), FromUtf8(prompt), QMessageBox::Ok,
                  window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

EndAnswer Services::RunEndCommand(PowerOff form) {
  const std::vector<std::string> argv = LinuxArgvFor(form);
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  const RunResult result = hooks_.run(argv.front(), args, kEndCommandBoundMs);
  if (!result.started) throw RuntimeError(kErrFileNotFound);
  return AnswerFor(argv, result, kEndCommandBoundMs);
}

void Services::ReportEndFailure(std::string_view message) {
  window_.ShowForReport();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Waktoria"), FromUtf8(message),
                  QMessageBox::Ok, window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.exec();
}

void Services::End(int status) {
  Exit(status);
}

void Services::MakeColourSeeThrough(Colour key) {
  window_.SeeThrough(key);
}

void Services::ReportError(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Waktoria"), FromUtf8(message),
                  QMessageBox::Ok, window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.exec();
  Exit(kExitAfterRuntimeError);
}

void Services::Exit(int status) {
  hooks_.exit(status);
  ExitNow(status);  // a hook that returned must still not let the program go on
}

}  // namespace platform::qt
