// The effects a handler asks for that wait until it has returned, and the one order in which every
// backend carries them out, the end of a period included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Effects that reach outside the window. The backend carries them out after the handler returns,
// once the window shows what the handler set: so the last clock is on screen before the command
// starts, and nothing of the handler runs after the program's end.
// The two forms of the end command: as asked, and forced (a locked machine, or programs that hold
// the session's end back, are shut down all the same). Each backend holds its concrete command.
enum class PowerOff { Asked, Forced };

struct Effects {
  bool powerOff = false;  // before the end: take the machine down, and see that it goes
  bool end = false;       // then the program ends: no close confirmation, no other handler runs

  bool any() const { return end || powerOff; }
};

// What the system answered to one run of an end command.
struct EndAnswer {
  enum class Kind {
    Began,   // the shutdown is under way (or already was): the session's end follows
    Locked,  // a locked machine, which shuts down only when forced
    Failed,  // refused, or no answer within the command's bound
  };
  Kind kind = Kind::Began;
  std::string why;  // unless Began: the command and what the system said, for the operator
};

// How the session went after a shutdown began.
struct SessionEnd {
  bool ended = false;
  std::string why;  // unless ended: cancelled, or nothing came within the bound
};

inline constexpr int kExitEndFailed = 1;

// What carrying out the effects takes of a backend.
class EffectRunner {
 public:
  virtual ~EffectRunner() = default;

  // No tick, and no other handler, may run any more: the program is ending.
  virtual void StopHandlers() = 0;
  // Puts what the window shows, in line with the form, on the screen now.
  virtual void Flush() = 0;
  // Starts the end command in that form and waits, within a bound of the backend's, for the
  // system's answer while the window stays on screen; a failure to start throws RuntimeError.
  virtual EndAnswer RunEndCommand(PowerOff form) = 0;
  // After a shutdown began: waits, within a bound, for the session to end.
  virtual SessionEnd AwaitSessionEnd() = 0;
  // Shows the operator, in front of the window, that the machine is still up and why.
  virtual void ReportEndFailure(std::string_view message) = 0;
  // Ends the program at once with this status.
  [[noreturn]] virtual void End(int status) = 0;
};

// The text of the box that says the end did not take the machine down: the reasons, one a line.
std::string EndFailureMessage(std::string_view reasons);

// What a command or the system said, as a failure box quotes it: trailing blanks trimmed, each line
// cut to kQuotedLineBytes, and of more than kQuotedLines lines the first and the last ones with a
// line that says how many were left out, so that the box fits the screen and shows at once however
// much was said.
inline constexpr std::size_t kQuotedLines = 12;
inline constexpr std::size_t kQuotedLineBytes = 100;
std::string QuotedOutput(std::string_view said);

// When the program is to end, handlers stop first; then the window reaches the screen, so that the
// last clock shows before the command starts; then the end command as asked, watched: a shutdown
// that began and ended the session ends the program with status 0; a locked machine, or a session
// whose end was cancelled or never came, gets the forced form once; anything else is reported and
// ends the program with kExitEndFailed. A command that fails to start throws before the end.
void CarryOut(const Effects& effects, EffectRunner& runner);

}  // namespace platform
