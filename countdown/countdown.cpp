// The countdown handlers. The order of steps inside each is what the display and the end rely on.
#include "countdown/countdown.h"

#include "platform/runtime.h"

namespace countdown {
namespace {

// 16-bit subtraction with the run time's overflow check.
std::int16_t Decrement(std::int16_t value) {
  int result = value - 1;
  if (result < -32768) throw platform::RuntimeError(platform::kErrOverflow);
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
  f.statusLabel.caption = ComposeStatusText(s.actionText, s.hours, s.minutes, s.seconds);
  // The caption is read back from the label, so the title always shows what the label shows.
  f.window.caption = platform::Right(f.statusLabel.caption, 8);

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
  for (platform::Control* c : {&f.firstOption, &f.secondOption, &f.reminderOption, &f.hoursList,
                               &f.minutesList, &f.secondsList, &f.startButton, &f.abortButton}) {
    c->enabled = !c->enabled;
  }
  f.statusLabel.visible = !f.statusLabel.visible;
  f.timer.enabled = !f.timer.enabled;
}

void StartClick(CountdownControls& f, platform::Services& services) {
  if (f.hoursList.text.empty() || f.minutesList.text.empty()) {
    services.Warn(kMissingInputPrompt, kTitle);
    return;
  }
  // The option buttons choose nothing: every period ends the same way.
  CountdownState& s = f.state;
  s.actionText = kActionText;
  s.hours = platform::Val(f.hoursList.text);
  s.minutes = platform::Val(f.minutesList.text);
  s.seconds = platform::CInt(platform::Val(f.secondsList.text));
  ToggleRunControls(f);
}

void AbortClick(CountdownControls& f, platform::Services& services) {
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
