// Whether a compositing manager shows the window's alpha, and a watch that follows it as it comes
// and goes while the program runs (turned on later, switched off, crashed).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <functional>

namespace platform::qt {

// Follows the owner of the compositing manager's selection (_NET_WM_CM_Sn) on X11 and calls
// `changed` with whether one composites now, each time that changes. Elsewhere it never calls.
class CompositorWatch final : public QAbstractNativeEventFilter {
 public:
  explicit CompositorWatch(std::function<void(bool)> changed);
  ~CompositorWatch() override;
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;

  // Starts watching, the reports going to the X window `window` of this program; returns whether a
  // compositing manager runs now (true off X11). Any change after it is reported.
  bool Start(unsigned long window);

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::function<void(bool)> changed_;
  unsigned long window_ = 0;
  unsigned selection_ = 0;    // the selection's atom
  unsigned notifyEvent_ = 0;  // the response type of XFixes' selection notify
  bool composited_ = true;
  bool installed_ = false;
};

}  // namespace platform::qt
