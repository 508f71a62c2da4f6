// Form1 as a Qt window: widgets built from the control table, kept in line with the Form1 after
// every handler, shaped by what it draws (transparent where the key colour is, and a mask where the
// window system takes one), with its own services; the host raises its events, brings the widgets
// in line and carries out the effects.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "form1/form1.h"
#include "host/form_host.h"
#include "platform/effects.h"
#include "platform/forms.h"
#include "qt/compositing.h"
#include "qt/ending.h"
#include "qt/services.h"
#include "qt/shape.h"

namespace qt {

class ClientArea;
class TitleBar;

class FormWindow final : public QWidget, private ServedWindow, private host::FormBackend {
 public:
  explicit FormWindow(EndHooks hooks);
  ~FormWindow() override;

  // Raises Load and brings the widgets in line; once, before the window is first shown.
  void Load();
  // Shapes the window and shows it at its place.
  void ShowAtStoredPlace();
  // Makes the controls below the client area, which no one sees: the window makes them once its
  // first frame is on the screen (the sooner it is there), a test at once.
  void MakeUnseenControls();

  // Raises the event through the host: the handler, the sync, then its effects; an error is
  // reported and ends the program. Returns the handler's cancel value.
  int Raise(form1::ControlId source, form1::Event event) { return host_.Raise(source, event); }

  // The timer's tick, delivered at once (for tests: the schedule is the host's).
  void Tick() { Raise(form1::ControlId::Timer, form1::Event::Timer); }

  form1::Form1& form() { return host_.form(); }
  QWidget* widget(form1::ControlId id) const { return widgets_[form1::Index(id)]; }
  // The window's client area, the container of the controls the window holds; below the title bar
  // where the window draws its own.
  QWidget* clientArea() const;
  int dpi() const { return dpi_; }
  bool timerRunning() const { return host_.timerRunning(); }

  // Builds the shape now from what is marked as changed (else queued, once an event-loop turn).
  void RebuildShape() { shape_.Rebuild(); }
  // How many renders the shape has taken so far; each costs a paint of the changed area.
  int shapeRenders() const { return shape_.renders(); }

  // A compositing manager came (true) or went: the window changes how it is made see-through and
  // where its title bar comes from, its client area staying where it is on the screen.
  void FollowCompositor(bool composited);

  // Asks the window manager to minimise the window. The window is taken to be minimised only once
  // the window manager says it is: one that ignores the request leaves it as it was.
  void Minimise();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ClientArea;

  void Build();
  void MakeControl(const form1::ControlSpec& spec);
  // Chains the controls made so far in the table's tab order; returns the first.
  QWidget* OrderTabs();
  // The back colour and the picture as the client area paints them, made first if need be.
  const WindowShape::Layer& Layer();
  void PaintClient(QWidget& client, const QRegion& area);
  // The frame as the compositing state asks for it: the window manager's, or a title bar of the
  // window's own over the client area with no frame around.
  void ApplyFrame();
  // The window's one size, as the window manager is to keep it.
  void FixSize(QSize size);
  // Whether the window draws its own title bar, given whether a compositor shows its alpha.
  bool OwnBar(bool composited) const;
  // Where the client area is on the screen now, in device pixels, as the X server has it.
  std::optional<QPoint> ClientOnScreen() const;
  // After a change of frame: puts the client area back where it was, where the window manager
  // put it elsewhere.
  void Settle();
  // Where the toolkit has the window elsewhere than the X server does, tells it again.
  void ConfirmToolkitPlace();
  // Without a compositor, where the window manager's frame is not cut to the window's shape, cuts
  // it itself. Whether the window is mapped again first (see CheckDecoration).
  bool CheckFrameShape();
  // Where the window manager did not take the frame's hints as they changed (a title bar of its
  // own where the window draws one, or none where it draws none): maps the window again, once.
  bool CheckDecoration();
  QWidget* MakeWidget(const form1::ControlSpec& spec, QWidget* parent);
  void ApplyCaption(const form1::ControlSpec& spec, const std::string& caption);
  void ApplyColours(const form1::ControlSpec& spec, const platform::Control& c);
  void OnPick(form1::ControlId list, int index);
  void OnOptionToggled(form1::ControlId option, bool checked);

  // What the host takes of this window.
  bool ApplyControl(form1::ControlId id, const platform::Control& now,
                    const host::ControlChange& change) override;
  void ApplyWindow(const platform::Window& now, const host::WindowChange& change) override;
  platform::TickSchedule::Micros Now() override;
  void ArmTimer(int delayMs) override;
  void StopTimer() override;
  void Flush() override;
  std::optional<form1::ControlId> FocusedControl() const override;
  void FocusControl(form1::ControlId id) override;

  QWidget* BoxOwner() override;
  void MakeColourSeeThrough(platform::Colour key) override;

  void MarkDrawn(const QRect& area) { shape_.MarkDrawn(area); }
  bool MayChangeShape(const form1::ControlSpec& spec, const platform::Control& c) const;
  QRect AreaOf(const QWidget* w) const;

  Services services_{*this};
  Ending ending_;
  host::FormHost host_{*this, services_, ending_};
  std::array<QWidget*, form1::kControlCount> widgets_{};
  ClientArea* client_ = nullptr;
  TitleBar* titleBar_ = nullptr;  // made on X11 only, where the window may need it
  QTimer timer_;                  // the host's one-shot
  QColor back_;
  // The back colour and the picture as painted; made again after either changes.
  WindowShape::Layer layer_;
  int dpi_ = form1::kDesignDpi;
  bool unseenMade_ = false;
  bool unseenQueued_ = false;
  // Whether a compositing manager shows the window's alpha; followed as it comes and goes.
  bool composited_ = true;
  bool wantComposited_ = true;  // the last change the watch reported
  bool ownBar_ = false;
  bool followQueued_ = false;
  // Where the client area stays on the screen (device pixels) while the frame changes: taken
  // before the first of a burst of changes, kept until the window is settled.
  std::optional<QPoint> anchor_;
  QPoint requested_;  // the X window's place last asked for, in device pixels
  QTimer settle_;
  int corrections_ = 0;
  bool decorationRemapped_ =
      false;              // mapped again since the change, for a frame to be cut to its shape
  QTimer minimiseCheck_;  // whether the window manager minimised the window when asked
  CompositorWatch watch_;
  WindowShape shape_{*this, WindowSystemTakesMasks(true)};
};

}  // namespace qt
