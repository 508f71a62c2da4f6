// The countdown handlers. The order of steps inside each is what the display and the end rely on.
#include "countdown/countdown.h"

#include "platform/runtime.h"

namespace countdown {
namespace {

// 16-bit subtraction with the run time's overflow check.
std::int16_t Decrement(std::int16_t value) {
  int result = value - 1;
  if (result < -32768) throw platform::RuntimeError(platform::kErrOverflow, "Overflow");
  return static_cast<std::int16_t>(result);
}

}  // namespace

std::string ComposeStatusText(std::string_view actionText, double hours, double minutes,
                              std::int16_t seconds) {
  std::string text = "Biling anda akan ";
  text += actionText;
  text += platform::Chr(13);
  text += "  Sisa waktu  : ";
  text += platform::Format(hours, "00:");
  text += platform::Format(minutes, "00:");
  text += platform::Format(seconds, "00");
  return text;
}

void CountdownTick(CountdownForm& f, platform::Services& services) {
  CountdownState& s = f.state;
  f.label2.caption = ComposeStatusText(s.actionText, s.hours, s.minutes, s.seconds);
  // The caption is read back from the label, so the title always shows what the label shows.
  f.form.caption = platform::Right(f.label2.caption, 8);

  if (s.seconds == 0 && s.hours == 0 && s.minutes == 0) {
    // Every action text ends with the same command; the options never chose another.
    services.Shell(kEndCommand, platform::kShellMinimizedFocus);
    services.End();
  }

  if (s.seconds == 0) {
    if (s.minutes == 0 && s.hours != 0) {
      s.hours = s.hours - 1;
      s.minutes = 60;
    }
    s.minutes = s.minutes - 1;
    s.seconds = 60;
  }
  s.seconds = Decrement(s.seconds);
}

void ToggleRunControls(CountdownForm& f) {
  for (platform::Control* c : {&f.option1, &f.option2, &f.option3, &f.combo1, &f.combo2, &f.combo3,
                               &f.cmdexecute, &f.cmdabort}) {
    c->enabled = !c->enabled;
  }
  f.label2.visible = !f.label2.visible;
  f.timer1.enabled = !f.timer1.enabled;
}

void CmdExecuteClick(CountdownForm& f, platform::Services& services) {
  if (f.combo1.text.empty() || f.combo2.text.empty()) {
    services.MsgBox(kMissingInputPrompt, platform::kMsgBoxExclamation, kTitle);
    return;
  }
  // The option buttons choose nothing: every period ends the same way.
  CountdownState& s = f.state;
  s.actionText = kActionText;
  s.hours = platform::Val(f.combo1.text);
  s.minutes = platform::Val(f.combo2.text);
  s.seconds = platform::CInt(platform::Val(f.combo3.text));
  ToggleRunControls(f);
}

void CmdAbortClick(CountdownForm& f, platform::Services& services) {
  if (services.MsgBox(kConfirmPrompt, platform::kMsgBoxYesNo, kTitle) == platform::kMsgBoxYes) {
    ToggleRunControls(f);
    f.form.caption = kAbortedCaption;
  }
}

bool FormUnload(CountdownForm& f, platform::Services& services) {
  if (services.MsgBox(kConfirmPrompt, platform::kMsgBoxYesNo, kTitle) == platform::kMsgBoxYes) {
    return true;
  }
  f.form.windowState = platform::WindowState::Minimized;
  return false;
}

}  // namespace countdown
