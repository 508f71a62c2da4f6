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

void CountdownTick(CountdownControls& f, platform::Effects& effects) {
  CountdownState& s = f.state;
  f.Label2.caption = ComposeStatusText(s.actionText, s.hours, s.minutes, s.seconds);
  // The caption is read back from the label, so the title always shows what the label shows.
  f.window.caption = platform::Right(f.Label2.caption, 8);

  if (s.seconds == 0 && s.hours == 0 && s.minutes == 0) {
    // Every action text ends with the same shutdown; the options never chose another.
    effects.powerOff = true;
    effects.end = true;
    return;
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

void ToggleRunControls(CountdownControls& f) {
  for (platform::Control* c : {&f.Option1, &f.Option2, &f.Option3, &f.Combo1, &f.Combo2, &f.Combo3,
                               &f.cmdexecute, &f.cmdabort}) {
    c->enabled = !c->enabled;
  }
  f.Label2.visible = !f.Label2.visible;
  f.Timer1.enabled = !f.Timer1.enabled;
}

void CmdExecuteClick(CountdownControls& f, platform::Services& services) {
  if (f.Combo1.text.empty() || f.Combo2.text.empty()) {
    services.Warn(kMissingInputPrompt, kTitle);
    return;
  }
  // The option buttons choose nothing: every period ends the same way.
  CountdownState& s = f.state;
  s.actionText = kActionText;
  s.hours = platform::Val(f.Combo1.text);
  s.minutes = platform::Val(f.Combo2.text);
  s.seconds = platform::CInt(platform::Val(f.Combo3.text));
  ToggleRunControls(f);
}

void CmdAbortClick(CountdownControls& f, platform::Services& services) {
  if (services.Confirm(kConfirmPrompt, kTitle)) {
    ToggleRunControls(f);
    f.window.caption = kAbortedCaption;
  }
}

bool FormUnload(CountdownControls& f, platform::Services& services) {
  if (services.Confirm(kConfirmPrompt, kTitle)) {
    return true;
  }
  f.window.windowState = platform::WindowState::Minimized;
  return false;
}

}  // namespace countdown
