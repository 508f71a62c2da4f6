// Form1 as a Qt window: widgets built from the control table, kept in line with the Form1 after
// every handler, shaped by what it draws (transparent where the key colour is, and a mask where the
// window system takes one), with its own timer and services; a handler's effects are carried out
// here, after it has returned.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <cstddef>
#include <exception>
#include <string>

#include "form1/form1.h"
#include "platform/effects.h"
#include "platform/forms.h"
#include "qt/services.h"
#include "qt/shape.h"
#include "qt/tick_timer.h"

namespace platform::qt {

// What the error box says of an exception that left a handler.
std::string ErrorMessage(const std::exception_ptr& error);

// Where the client area goes: at its stored place if that lies wholly on the screen, else centred.
QRect PlaceClientArea(const QRect& stored, const QRect& available);

class FormWindow final : public QWidget, private ServedWindow, private EffectRunner {
 public:
  explicit FormWindow(Hooks hooks);
  ~FormWindow() override;

  // Raises Load and brings the widgets in line; once, before the window is first shown.
  void Load();
  // Shapes the window and shows it at its place.
  void ShowAtStoredPlace();

  // The dispatch boundary: runs the handler wired to the event and brings the widgets in line,
  // then carries out the effects it asked for; an error (a run-time error or any other exception)
  // is reported and ends the program.
  // Returns the handler's cancel value.
  int Raise(form1::ControlId source, form1::Event event);

  // The timer's tick, as it is delivered.
  void Tick() { Raise(form1::ControlId::Timer, form1::Event::Timer); }

  form1::Form1& form() { return form_; }
  QWidget* widget(form1::ControlId id) const { return widgets_[form1::Index(id)]; }
  int dpi() const { return dpi_; }
  bool timerRunning() const { return timer_.running(); }

  // Builds the shape now from what is marked as changed (else queued, once an event-loop turn).
  void RebuildShape() { shape_.Rebuild(); }
  // How many renders the shape has taken so far; each costs a paint of the changed area.
  int shapeRenders() const { return shape_.renders(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The last values given to the widgets, so that a sync touches only what changed.
  struct Shown {
    std::string caption;
    bool enabled = true;
    bool visible = true;
    Colour foreColour;
    Colour backColour;
    bool value = false;
    int listIndex = -1;
    std::size_t itemCount = 0;
  };

  void Build();
  QWidget* MakeWidget(const form1::ControlSpec& spec, QWidget* parent);
  void Sync();
  void SyncControl(const form1::ControlSpec& spec);
  void SyncWindow();
  void ApplyCaption(const form1::ControlSpec& spec, const std::string& caption);
  void ApplyColours(const form1::ControlSpec& spec, const platform::Control& c);
  void OnPick(form1::ControlId list, int index);
  void OnOptionToggled(form1::ControlId option, bool checked);
  // What the handler's effects take of this window (their order is the platform's CarryOut).
  void StopHandlers() override;
  void Flush() override;
  EndAnswer RunEndCommand(PowerOff form) override;
  SessionEnd AwaitSessionEnd() override;
  void ReportEndFailure(std::string_view message) override;
  [[noreturn]] void End(int status) override;
  [[noreturn]] void Fail(std::string_view message);

  QWidget* BoxOwner() override;
  void ShowForReport() override;
  void SeeThrough(Colour key) override;

  void MarkDrawn(const QRect& area) { shape_.MarkDrawn(area); }
  bool MayChangeShape(const form1::ControlSpec& spec, const platform::Control& c) const;
  QRect AreaOf(const QWidget* w) const;

  Services services_;
  form1::Form1 form_;
  std::array<QWidget*, form1::kControlCount> widgets_{};
  std::array<Shown, form1::kControlCount> shown_{};
  platform::Window shownWindow_;
  TickTimer timer_;
  QImage picture_;  // as the resource holds it, one pixel a pixel at 96 DPI
  QColor back_;
  QImage layer_;  // the back colour and the picture as painted; made again after either changes
  int dpi_ = 96;
  bool ended_ = false;  // the program is ending: no handler may run any more
  const bool alpha_ = WindowSystemShowsAlpha();  // asked once: on X11 it is a round trip
  WindowShape shape_{*this, WindowSystemTakesMasks(alpha_)};
};

}  // namespace platform::qt
