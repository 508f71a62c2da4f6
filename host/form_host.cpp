// The host's dispatch, sync, timer and end, and the little it decides for both backends.
#include "host/form_host.h"

#include <cstdlib>

#include "platform/runtime.h"

namespace host {

FormHost::FormHost(FormBackend& backend, platform::Services& services, platform::EndSteps& end)
    : backend_(backend), services_(services), end_(end) {}

template <class F>
void FormHost::Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    if (exiting_) throw;  // the program's end unwinding (a test's exit): let it
    Fail(std::current_exception());
  }
}

int FormHost::Raise(ControlId source, form1::Event event) {
  if (ended_) return 0;
  if (handling_ && event != form1::Event::Timer) return 0;
  // Restored, not cleared: a tick that comes while a box is open runs inside that handler.
  struct Handling {
    bool& flag;
    const bool was;
    ~Handling() { flag = was; }
  } handling{handling_, handling_};
  handling_ = true;
  form1::Outcome outcome;
  Guarded([&] {
    outcome = form1::Raise(form_, source, event, services_);
    Sync();
    if (const std::optional<int> status = platform::CarryOut(outcome.effects, *this, end_)) {
      exiting_ = true;
      end_.End(*status);
    }
  });
  return outcome.cancel;
}

bool FormHost::Close() {
  if (ended_ || handling_ || Raise(ControlId::Window, form1::Event::Unload) != 0) return false;
  StopEverything();
  return true;
}

void FormHost::Pick(ControlId list, int index) {
  Guarded([&] {
    if (!ended_ && !handling_) form1::PickListItem(form_, list, index);
    // The list shows what the user picked; where the form did not take it, it shows the form's.
    record_.ShowsListIndex(list, index);
    SyncControl(list);
  });
}

void FormHost::Select(ControlId option) {
  Guarded([&] {
    if (!ended_ && !handling_) form1::SelectOption(form_, option);
    // The buttons share one group: the one picked shows selected, the others not.
    for (ControlId o : form1::kOptionGroup) {
      record_.ShowsValue(o, o == option);
      SyncControl(o);
    }
  });
}

void FormHost::WindowStateChanged(platform::WindowState state) {
  // The user minimised or restored the window: the form reads the state the window is in.
  form_.window.windowState = state;
  record_.ShowsWindowState(state);
}

void FormHost::TimerFired() {
  if (!running_) {
    backend_.StopTimer();  // a one-shot already on its way when the timer stopped
    return;
  }
  const bool due = schedule_.TakeDue(backend_.Now());
  // Armed for the next due time before the handler runs: it may stop the timer, which disarms it.
  ArmNext();
  if (due) Raise(ControlId::Timer, form1::Event::Timer);
}

void FormHost::ArmNext() {
  backend_.ArmTimer(schedule_.DelayMs(backend_.Now()));
}

void FormHost::Sync() {
  // Asked before the controls change: a toolkit may drop the focus of a control it disables.
  const std::optional<ControlId> focused = backend_.FocusedControl();
  // The timer first, so that a period's schedule starts at the click; then the window, whose
  // caption carries the clock; then the controls.
  SyncTimer();
  const WindowChange window = record_.DiffWindow(form_);
  if (window.any()) {
    backend_.ApplyWindow(form_.window, window);
    record_.CommitWindow(form_);
  }
  for (const form1::ControlSpec& spec : form1::kControls) {
    if (spec.kind != form1::ControlKind::Timer) SyncControl(spec.id);
  }
  // A focus left on a control this update disabled would leave the keyboard with nothing to
  // press: after a start it goes on to ABORT, after an abort round to the hours list.
  if (focused && !TakesFocus(form_, *focused)) {
    if (const std::optional<ControlId> next = NextFocus(form_, *focused)) {
      backend_.FocusControl(*next);
    }
  }
  backend_.Synced();
}

void FormHost::SyncControl(ControlId id) {
  const ControlChange change = record_.Diff(form_, id);
  if (change.any() && backend_.ApplyControl(id, form_[id], change)) record_.Commit(form_, id);
}

void FormHost::SyncTimer() {
  const platform::Control& timer = form_[ControlId::Timer];
  const bool run = !ended_ && timer.enabled && timer.interval > 0;
  if (run == running_) return;
  running_ = run;
  if (!run) {
    backend_.StopTimer();
    return;
  }
  // The period's schedule starts now, at the click; what the backend then does to start its timer
  // (loading a library, say) is left out of the first delay, not added to every tick.
  schedule_.Start(backend_.Now(), timer.interval);
  backend_.TimerStarting();
  ArmNext();
}

void FormHost::StopEverything() {
  ended_ = true;
  if (running_) {
    running_ = false;
    backend_.StopTimer();
  }
}

void FormHost::Fail(std::string_view message) {
  StopEverything();
  try {
    // What the handler set before the error stays on screen behind the box.
    Show(true);
  } catch (...) {
    // The report and the failure status matter more than the look behind them.
  }
  exiting_ = true;
  try {
    end_.ShowReport(message);
  } catch (...) {
    // Nor may a box that could not be shown keep the program from its end.
  }
  end_.End(platform::kExitFailed);
  std::abort();  // an end that returned must still not let the program go on
}

void FormHost::Fail(const std::exception_ptr& error) {
  Fail(ErrorMessage(error));
}

void FormHost::Show(bool inFront) {
  // A minimised window would hide the box it owns: the operator is to see both.
  if (inFront && form_.window.windowState == platform::WindowState::Minimized) {
    form_.window.windowState = platform::WindowState::Normal;
  }
  Sync();
  backend_.Flush();
}

bool TakesFocus(const form1::Form1& form, ControlId id) {
  const form1::ControlSpec& spec = form1::Spec(id);
  if (!form1::IsTabStop(spec) || !form[id].enabled || !form[id].visible) return false;
  // Inside a container, the container must be shown and enabled too.
  return spec.container == ControlId::Window ||
         (form[spec.container].enabled && form[spec.container].visible);
}

std::optional<ControlId> NextFocus(const form1::Form1& form, ControlId from) {
  // The table lists the controls in tab-index order.
  const std::size_t count = form1::kControlCount;
  const std::size_t start = form1::Index(from);
  for (std::size_t step = 1; step <= count; ++step) {
    const ControlId id = form1::kControls[(start + step) % count].id;
    if (TakesFocus(form, id)) return id;
  }
  return std::nullopt;
}

std::string ErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::RuntimeError& err) {
    return platform::RuntimeErrorMessage(err);
  } catch (const std::exception& err) {
    return err.what();
  } catch (...) {
    return "Unexpected error";
  }
}

std::string WithLineBreaks(std::string_view caption, std::string_view lineBreak) {
  std::string shown;
  shown.reserve(caption.size() + 4);
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '\r') {
      shown += caption[i];
      continue;
    }
    if (i + 1 < caption.size() && caption[i + 1] == '\n') ++i;
    shown += lineBreak;
  }
  return shown;
}

form1::PixelRect Place(const form1::PixelRect& wanted, const form1::PixelRect& available) {
  const bool inside = wanted.left >= available.left && wanted.top >= available.top &&
                      wanted.left + wanted.width <= available.left + available.width &&
                      wanted.top + wanted.height <= available.top + available.height;
  if (inside) return wanted;
  return {available.left + (available.width - wanted.width) / 2,
          available.top + (available.height - wanted.height) / 2, wanted.width, wanted.height};
}

}  // namespace host
