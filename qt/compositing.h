// Whether a compositing manager shows the window's alpha, and a watch that follows it as it comes
// and goes while the program runs (turned on later, switched off, crashed).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QDBusVariant>
#include <QObject>
#include <functional>
#include <memory>

struct xcb_connection_t;

namespace platform::qt {

// The program's connection to the X server, or null where it runs on no X11 display.
xcb_connection_t* X11Connection();

// KWin's own word on whether it composites, over the session bus: a KWin whose compositing is
// suspended (Alt+Shift+F12, or over D-Bus) may go on holding the compositing manager's selection.
class KWinCompositing final : public QObject {
  Q_OBJECT

 public:
  explicit KWinCompositing(std::function<void(bool)> active) : active_(std::move(active)) {}

  // Listens for KWin's changes and asks for its state now; nothing comes where no KWin runs.
  void Watch();

 public Q_SLOTS:
  void Toggled(bool active) { active_(active); }
  void Answered(const QDBusVariant& active);
  void NoAnswer() {}

 private:
  std::function<void(bool)> active_;
};

// Follows the owner of the compositing manager's selection (_NET_WM_CM_Sn) on X11, and KWin's own
// state where KWin runs, and calls `changed` with whether a compositing manager composites now,
// each time that changes. Elsewhere it never calls.
class CompositorWatch final : public QAbstractNativeEventFilter {
 public:
  explicit CompositorWatch(std::function<void(bool)> changed);
  ~CompositorWatch() override;
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;

  // Starts watching; returns whether a compositing manager runs now (true off X11). Any change
  // after it is reported.
  bool Start();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void Update();

  std::function<void(bool)> changed_;
  std::unique_ptr<KWinCompositing> kwin_;
  bool owned_ = true;       // the selection has an owner
  bool kwinActive_ = true;  // KWin does not say it stopped compositing
  unsigned long window_ = 0;
  unsigned selection_ = 0;    // the selection's atom
  unsigned notifyEvent_ = 0;  // the response type of XFixes' selection notify
  bool composited_ = true;
  bool installed_ = false;
};

}  // namespace platform::qt
