// The paid period: its remaining time, the once-per-tick countdown, and the start, abort and close
// logic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/forms.h"
#include "platform/services.h"

namespace countdown {

inline constexpr std::string_view kActionText = "habis";
inline constexpr std::string_view kEndCommand = "shutdown -s -t 00";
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

// The controls of the window that these handlers use, borrowed from the form that owns them.
struct CountdownForm {
  platform::Window& form;
  platform::Control& label2;
  platform::Control& combo1;
  platform::Control& combo2;
  platform::Control& combo3;
  platform::Control& option1;
  platform::Control& option2;
  platform::Control& option3;
  platform::Control& cmdexecute;
  platform::Control& cmdabort;
  platform::Control& timer1;
  CountdownState& state;
};

// "Biling anda akan <action>", a lone carriage return, "  Sisa waktu  : " and the clock hh:mm:ss.
std::string ComposeStatusText(std::string_view actionText, double hours, double minutes,
                              std::int16_t seconds);

// Timer1's tick: shows the time left, then counts down one second; at zero it starts the shutdown
// and ends the program.
void CountdownTick(CountdownForm& f, platform::Services& services);

// Flips the window between its idle and running looks, and the timer with it.
void ToggleRunControls(CountdownForm& f);

// Click of "MULAI": starts a period from the lists.
void CmdExecuteClick(CountdownForm& f, platform::Services& services);

// Click of "ABORT": stops the period after a confirmation.
void CmdAbortClick(CountdownForm& f, platform::Services& services);

// A close request; returns whether the close may go ahead. A refused close minimises the window.
[[nodiscard]] bool FormUnload(CountdownForm& f, platform::Services& services);

}  // namespace countdown
