// The window's host, written once for both backends: it raises the form's events, brings the
// widgets in line after each (giving each only what changed), runs the tick timer's schedule over
// a one-shot timer of the backend's, hands the effects a handler asked for to the end's one order
// (CarryOut, which holds the end command's retry and forcing), and holds the one policy for
// run-time errors. A backend makes the widgets, maps the changes to widget calls and feeds the
// user's input in.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "form1/form1.h"
#include "host/widget_record.h"
#include "platform/effects.h"
#include "platform/forms.h"
#include "platform/services.h"
#include "platform/tick_schedule.h"

namespace host {

// What the host takes of a backend.
class FormBackend {
 public:
  virtual ~FormBackend() = default;

  // Gives the widget of `id` what changed. False when it cannot take it yet (it has no widget yet,
  // say): the change is offered again at the next sync.
  virtual bool ApplyControl(ControlId id, const platform::Control& now,
                            const ControlChange& change) = 0;
  virtual void ApplyWindow(const platform::Window& now, const WindowChange& change) = 0;
  // After every sync, once every widget shows the form.
  virtual void Synced() {}

  // The control that has the keyboard focus in the window (or will have it when the window is
  // next active), if any; and moving the focus there.
  virtual std::optional<ControlId> FocusedControl() const { return std::nullopt; }
  virtual void FocusControl(ControlId) {}

  // The tick timer: the backend's clock (one that stops while the machine sleeps), a period's
  // start (once its schedule has started, before the first arming), and a one-shot timer that
  // comes back as FormHost::TimerFired.
  virtual platform::TickSchedule::Micros Now() = 0;
  virtual void TimerStarting() {}
  // Replaces a one-shot armed before.
  virtual void ArmTimer(int delayMs) = 0;
  virtual void StopTimer() = 0;

  // Puts what the widgets show on the screen now.
  virtual void Flush() = 0;
};

class FormHost final : private platform::EndHost {
 public:
  // The backend's widgets are made from the form as it is when the host is made.
  FormHost(FormBackend& backend, platform::Services& services, platform::EndSteps& end);

  form1::Form1& form() { return form_; }
  const form1::Form1& form() const { return form_; }
  // The program is ending: no handler runs any more, the timer is stopped, input is refused.
  bool ended() const { return ended_; }
  bool timerRunning() const { return running_; }

  // Runs the handler wired to the event and brings the widgets in line, then carries out the
  // effects it asked for. Returns the handler's cancel value (a close request's answer). While a
  // handler runs (its box open, the end awaited) any other event is refused but the timer's: a
  // box's modal loop still delivers what other programs post, and the clock goes on.
  int Raise(ControlId source, form1::Event event);
  // A close request: true when the window may close. From then on nothing runs, however soon a
  // tick falls due, or a period closed with Yes could still end in a shutdown. One that comes
  // while a handler runs is refused: "Are you sure ?" is open already, or another box is.
  bool Close();

  // The user's input, as the widgets already show it: the host takes it into the form and puts a
  // widget back where the form refuses it (a disabled list or option).
  void Pick(ControlId list, int index);
  void Select(ControlId option);
  void WindowStateChanged(platform::WindowState state);
  // The one-shot timer came back.
  void TimerFired();

  // The widget of `id` was made (again) from the form as it is now.
  void Adopt(ControlId id) { record_.Adopt(form_, id); }
  // The window was made with the form's caption as it is now: it need not be given again (under
  // Wine a caption set before the window is first shown holds up its first paint).
  void AdoptCaption() { record_.ShowsCaption(form_.window.caption); }
  // Brings every widget in line with the form now.
  void Sync();

  // Any error: stops everything, leaves what the handler set on screen behind the report (the
  // window brought back if it was minimised), and ends the program with a failure status.
  [[noreturn]] void Fail(std::string_view message);
  // The same for an exception caught at the backend's own boundary (a paint, say).
  [[noreturn]] void Fail(const std::exception_ptr& error);

 private:
  template <class F>
  void Guarded(F&& f);
  void SyncTimer();
  void SyncControl(ControlId id);
  void StopEverything();
  void ArmNext();

  void StopHandlers() override { StopEverything(); }
  void Show(bool inFront) override;

  FormBackend& backend_;
  platform::Services& services_;
  platform::EndSteps& end_;
  form1::Form1 form_;
  WidgetRecord record_{form_};
  platform::TickSchedule schedule_;
  bool running_ = false;
  bool ended_ = false;
  bool handling_ = false;  // a handler runs (its box may be open): no other event may start one
  bool exiting_ = false;   // the backend was told to end the program: what unwinds is its own
};

// Where the keyboard focus goes from `from` once that control can no longer take it: the next tab
// stop in the table's order that is enabled and visible, round to the first; none if there is none.
std::optional<ControlId> NextFocus(const form1::Form1& form, ControlId from);

// Whether the control can hold the keyboard focus now.
bool TakesFocus(const form1::Form1& form, ControlId id);

// What an error box says of an exception.
std::string ErrorMessage(const std::exception_ptr& error);

// A caption as a widget takes it: a carriage return on its own breaks the line as CR LF does, each
// written as the toolkit's `lineBreak`.
std::string WithLineBreaks(std::string_view caption, std::string_view lineBreak);

// Where a window goes: where it is `wanted` if that lies wholly in `available`, else centred there.
form1::PixelRect Place(const form1::PixelRect& wanted, const form1::PixelRect& available);

}  // namespace host
