// The platform services on Qt: modal boxes with the run time's button codes, the end command by
// absolute path, and the process end that lets nothing run afterwards.
#include "platform/qt/services.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "countdown/countdown.h"
#include "platform/qt/text.h"

namespace platform::qt {
namespace {

struct ButtonCode {
  QMessageBox::StandardButton button;
  int code;
};

// The run time's numbers for the buttons it can show.
constexpr std::array<ButtonCode, 7> kButtonCodes{{{QMessageBox::Ok, kMsgBoxOk},
                                                  {QMessageBox::Cancel, 2},
                                                  {QMessageBox::Abort, 3},
                                                  {QMessageBox::Retry, 4},
                                                  {QMessageBox::Ignore, 5},
                                                  {QMessageBox::Yes, kMsgBoxYes},
                                                  {QMessageBox::No, kMsgBoxNo}}};

struct ButtonSet {
  std::array<QMessageBox::StandardButton, 3> buttons;  // in the run time's order; NoButton pads
  QMessageBox::StandardButton escape;
};

// Indexed by the low three bits of the style.
constexpr std::array<ButtonSet, 6> kButtonSets{{
    {{QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}, QMessageBox::Ok},
    {{QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}, QMessageBox::Cancel},
    {{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::NoButton},
    {{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Cancel},
    {{QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}, QMessageBox::No},
    {{QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton}, QMessageBox::Cancel},
}};

QMessageBox::Icon IconFor(int style) {
  switch (style & 0x70) {
    case 16:
      return QMessageBox::Critical;
    case 32:
      return QMessageBox::Question;
    case kMsgBoxExclamation:
      return QMessageBox::Warning;
    case 64:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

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

std::optional<long long> LaunchDetached(const std::string& program,
                                        const std::vector<std::string>& args) {
  QStringList arguments;
  for (const std::string& a : args) arguments.append(QString::fromStdString(a));
  qint64 pid = 0;
  // An absolute program path: QProcess runs it directly, with neither a shell nor a PATH search.
  if (!QProcess::startDetached(QString::fromStdString(program), arguments, QString(), &pid)) {
    return std::nullopt;
  }
  return static_cast<long long>(pid);
}

}  // namespace

Hooks SystemHooks() {
  return {LaunchDetached, ExitNow};
}

std::optional<std::vector<std::string>> LinuxArgvFor(std::string_view commandLine) {
  // The portable command powers the machine off at once; here that is shutdown's immediate halt.
  if (commandLine == countdown::kEndCommand)
    return std::vector<std::string>{"/sbin/shutdown", "-h", "now"};
  return std::nullopt;
}

Services::Services(Hooks hooks, ServedWindow& window)
    : hooks_(std::move(hooks)), window_(window) {}

int Services::MsgBox(std::string_view prompt, int style, std::string_view title) {
  const std::size_t setIndex = static_cast<std::size_t>(style & 7);
  const ButtonSet& set = kButtonSets[setIndex < kButtonSets.size() ? setIndex : 0];
  QMessageBox box(IconFor(style), FromUtf8(title), FromUtf8(prompt), QMessageBox::NoButton,
                  window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  std::array<QPushButton*, 3> shown{};
  for (std::size_t i = 0; i < set.buttons.size(); ++i) {
    if (set.buttons[i] != QMessageBox::NoButton) shown[i] = box.addButton(set.buttons[i]);
  }
  const std::size_t defaultIndex = static_cast<std::size_t>((style >> 8) & 3);
  box.setDefaultButton(defaultIndex < shown.size() && shown[defaultIndex] ? shown[defaultIndex]
                                                                          : shown[0]);
  if (set.escape != QMessageBox::NoButton) box.setEscapeButton(set.escape);
  box.exec();
  QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  // Closed without a button (only where there is no escape button): taken as the last button.
  if (pressed == QMessageBox::NoButton)
    pressed = set.buttons[set.buttons[2] ? 2 : set.buttons[1] ? 1 : 0];
  for (const ButtonCode& b : kButtonCodes) {
    if (b.button == pressed) return b.code;
  }
  return kMsgBoxOk;
}

void Services::Shell(std::string_view commandLine, int /*windowStyle: no window to show here*/) {
  const std::optional<std::vector<std::string>> argv = LinuxArgvFor(commandLine);
  if (!argv) throw RuntimeError(kErrInvalidCall, "Invalid procedure call or argument");
  const std::vector<std::string> args(argv->begin() + 1, argv->end());
  const std::optional<long long> pid = hooks_.launch(argv->front(), args);
  if (!pid) throw RuntimeError(kErrFileNotFound, "File not found");
}

void Services::End() {
  Exit(0);
}

void Services::MakeColourSeeThrough(Colour key) {
  window_.SeeThrough(key);
}

void Services::ReportAndExit(const RuntimeError& err) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Waktoria"),
                  QString::fromStdString(RuntimeErrorMessage(err)), QMessageBox::Ok,
                  window_.BoxOwner());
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
