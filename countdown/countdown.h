// The paid period: its time left, the countdown once a tick, and the start, abort and close logic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/handler_effects.h"
#include "platform/services.h"

namespace countdown {

inline constexpr std::string_view kActionText = "habis";
inline constexpr std::string_view kTitle = "System Message";
inline constexpr std::string_view kConfirmPrompt = "Are you sure ?";
inline constexpr std::string_view kMissingInputPrompt =
    "Silahkan isi Biling anda sebelum tekan Mulai : Jam , Menit ";
inline constexpr std::string_view kAbortedCaption = "TIME OUT";

// The four form-level values. hours and minutes are doubles once a period has started.
struct CountdownState {
  std::string actionText;
  double hours = 0;
  double minutes = 0;
  std::int16_t seconds = 0;
};

// The part of the window that these handlers read and write. The window's form is built on it, so
// the handlers work on the form's own controls and values.
struct CountdownControls {
  platform::Window window;  // the form's own Caption, BackColor and WindowState
  platform::Control hoursList, minutesList, secondsList;
  platform::Control firstOption, secondOption, reminderOption;
  platform::Control startButton, abortButton;
  platform::Control statusLabel;
  platform::Control timer;
  CountdownState state;
};

// "Biling anda akan <action>", a lone carriage return, "  Sisa waktu  : " and the clock hh:mm:ss.
std::string ComposeStatusText(std::string_view actionText, double hours, double minutes,
                              std::int16_t seconds);

// The timer's tick: shows the time left, then counts down one second; at zero it asks for the
// shutdown and the program's end instead, and changes nothing more.
void CountdownTick(CountdownControls& f, platform::Effects& effects);

// Flips the window between its idle and running looks, and the timer with it.
void ToggleRunControls(CountdownControls& f);

// Click of "MULAI": starts a period from the lists.
void StartClick(CountdownControls& f, platform::Services& services);

// Click of "ABORT": stops the period after a confirmation.
void AbortClick(CountdownControls& f, platform::Services& services);

// A close request; returns whether the close may go ahead. A refused close minimises the window.
[[nodiscard]] bool FormUnload(CountdownControls& f, platform::Services& services);

}  // namespace countdown
