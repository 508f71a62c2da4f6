// The effects a handler asks for that wait until it has returned, and the one order in which every
// backend carries them out.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Effects that reach outside the window. The backend carries them out after the handler returns,
// once the window shows what the handler set: so the last clock is on screen before the command
// starts, and nothing of the handler runs after the program's end.
struct Effects {
  std::string command;  // started through the shell, without waiting for it, unless empty
  int windowStyle = 0;  // the shell's window style for it
  bool end = false;     // then the program ends: no close confirmation, no other handler runs

  bool any() const { return end || !command.empty(); }
};

// What carrying out the effects takes of a backend.
class EffectRunner {
 public:
  virtual ~EffectRunner() = default;

  // No tick, and no other handler, may run any more: the program is ending.
  virtual void StopHandlers() = 0;
  // Puts what the window shows, in line with the form, on the screen now.
  virtual void Flush() = 0;
  // Starts the command without waiting for it; a failure to start throws RuntimeError.
  virtual void Shell(std::string_view commandLine, int windowStyle) = 0;
  // Ends the program at once.
  [[noreturn]] virtual void End() = 0;
};

// When the program is to end, handlers stop first; then the window reaches the screen, so that the
// last clock shows before the command starts; then the command; then the end. A command that fails
// to start throws before the end.
void CarryOut(const Effects& effects, EffectRunner& runner);

}  // namespace platform
