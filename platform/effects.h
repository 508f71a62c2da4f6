// The end of a period, written once for both backends: the effects' one order, the watched end
// command and its one forced retry, its bounds, its words and its exit status.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/handler_effects.h"

namespace platform {

// The two forms of the end command: as asked, and forced (a locked machine, or programs that hold
// the session's end back, are shut down all the same). Each backend holds its concrete command.
enum class PowerOff { Asked, Forced };

// How long the end command may take to answer (polkit may first ask an agent, which may wait for a
// password; shutdown.exe answers at once), and how long the session may take to end after a
// shutdown began before it is forced, or given up on once forced.
inline constexpr int kEndCommandBoundMs = 30000;
inline constexpr int kSessionBoundMs = 30000;

// The program's exit status when the end did not take the machine down, or after a run-time error.
inline constexpr int kExitFailed = 1;

// The title of the boxes that report a failure: the end's, and a run-time error's.
inline constexpr char kReportTitle[] = "Waktoria";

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

// One run of the end command as the backend saw it.
struct CommandRun {
  std::string command;     // as the operator reads it, e.g. "shutdown -s -t 00"
  bool started = false;    // the program could be started
  bool finished = false;   // and ended within the bound
  bool signalled = false;  // once finished: a signal ended it, it has no status
  unsigned long status = 0;
  // Once finished with a status: what the status means on this system.
  EndAnswer::Kind meaning = EndAnswer::Kind::Failed;
  std::string said;  // what the command, or the system for its status, said
  // Where only a part of what it said was kept (see KeptOutput): how many bytes were left out
  // after said's first kKeptOutputBytes, and how many line breaks all of it held.
  std::size_t saidLeftOut = 0;
  std::size_t saidBreaks = 0;
};

// The line breaks a box's text honours, found a byte at a time in UTF-8: LF, VT, FF, CR (and the
// LF of a CR LF with it), NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
class LineBreaks {
 public:
  // Takes the next byte: the length in bytes of the line break it ends, or 0. The LF of a CR LF
  // ends none (the CR did) and sets `joined`: the next line starts after it.
  std::size_t Next(unsigned char byte, bool& joined);

 private:
  enum class Seen { Plain, Cr, C2, E2, E280 };
  Seen seen_ = Seen::Plain;
};

// What a command says, kept while it is read: all of it up to twice kKeptOutputBytes, and beyond
// that the first and the last kKeptOutputBytes, how many bytes were left out between them and
// how many line breaks there were in all, so that memory stays bounded however much it writes.
inline constexpr std::size_t kKeptOutputBytes = 64 * 1024;
class KeptOutput {
 public:
  void Add(std::string_view bytes);
  // What was kept, into run.said, run.saidLeftOut and run.saidBreaks.
  void Into(CommandRun& run) const;

 private:
  std::string head_;
  std::string tail_;  // once full, a ring whose oldest byte is at tailStart_
  std::size_t tailStart_ = 0;
  std::size_t leftOut_ = 0;
  std::size_t breaks_ = 0;
  LineBreaks finder_;
};

// How the session went after a shutdown began.
enum class SessionEnd {
  Ended,      // (a backend whose session ends with the process never sees it)
  Cancelled,  // a program held it back
  Unended,    // nothing came within the bound
};

// What the end takes of a backend: the command run, the session awaited, a box and the exit.
class EndSteps {
 public:
  virtual ~EndSteps() = default;

  // Starts the end command in that form and waits up to boundMs for it to end, while the window
  // stays on screen.
  virtual CommandRun RunEndCommand(PowerOff form, int boundMs) = 0;
  // After a shutdown began: waits up to boundMs for the session to end, or, when
  // `untilCancelled`, until the word comes that its end was cancelled.
  virtual SessionEnd AwaitSessionEnd(int boundMs, bool untilCancelled) = 0;
  // Whether the forced form is another command: where it is the same, a second run would only be
  // told that a shutdown is already under way.
  virtual bool HasForcedForm() const { return true; }
  // Shows a failure in a box titled kReportTitle in front of the window, and waits for its OK.
  virtual void ShowReport(std::string_view message) = 0;
  // Ends the program at once with this status: nothing of the program runs afterwards.
  [[noreturn]] virtual void End(int status) = 0;
};

// What the end takes of the window's host.
class EndHost {
 public:
  virtual ~EndHost() = default;

  // No tick, and no other handler, may run any more: the program is ending.
  virtual void StopHandlers() = 0;
  // Puts what the window shows, in line with the form, on the screen now; when `inFront`, a
  // minimised window is brought back first, so that the box it owns can be seen.
  virtual void Show(bool inFront) = 0;
};

// What a run of the end command answered: began, locked or failed, and why in words. A command
// that could not be started throws RuntimeError ("File not found").
EndAnswer AnswerOf(const CommandRun& run);

// Why the session did not end, in words.
std::string SessionReason(SessionEnd session);

// The text of the box that says the end did not take the machine down: the reasons, one a line.
std::string EndFailureMessage(std::string_view reasons);

// What a command or the system said, as a failure box quotes it: trailing blanks trimmed, lines
// broken at every line break of LineBreaks and joined by LF alone, each line cut to
// kQuotedLineBytes and marked where it was cut, and of more than kQuotedLines lines the first and
// the last ones with a line that says how many were left out, so that the box fits the screen and
// shows at once however much was said. Controls, invisible format characters (bidirectional ones
// among them) and bytes that are not UTF-8 are shown as U+FFFD, tabs as spaces: what is quoted is
// shown as it is and never acts on the box's text. `leftOut` and `breaks` are a KeptOutput's.
inline constexpr std::size_t kQuotedLines = 12;
inline constexpr std::size_t kQuotedLineBytes = 100;
std::string QuotedOutput(std::string_view said, std::size_t leftOut = 0, std::size_t breaks = 0);

// When the program is to end, handlers stop first; then the window reaches the screen, so that the
// last clock shows before the command starts; then the end command as asked, watched: a shutdown
// that began and ended the session ends the program with status 0; a locked machine, or a session
// whose end was cancelled or never came, gets the forced form once where the backend has one;
// anything else is reported in front of the window and ends the program with kExitFailed. Returns
// the exit status the program is to end with now, if it is to end. A command that fails to start
// throws before the end.
std::optional<int> CarryOut(const Effects& effects, EndHost& host, EndSteps& steps);

}  // namespace platform
