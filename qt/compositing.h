// Whether a compositing manager shows the window's alpha, and a watch that follows it as it comes
// and goes while the program runs (turned on later, switched off, crashed).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QDBusMessage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

struct xcb_connection_t;

namespace qt {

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
  // The reply to the question about `active`: a property's value comes wrapped in a variant.
  void Answered(const QDBusMessage& reply);
  void NoAnswer() {}

 private:
  std::function<void(bool)> active_;
};

// What the X window `window` was put in below the root (the window manager's frame), as far as
// its alpha goes: a compositing manager composites the root's children, and a frame without an
// alpha channel takes the window's see-through pixels as black.
enum class Frame { None, WithAlpha, Opaque };
Frame FrameOf(xcb_connection_t* connection, unsigned long window);

// Where the X window's top left is on the screen now, as the X server has it (not as the toolkit
// last heard), in device pixels; none off X11.
std::optional<QPoint> OriginOnScreen(unsigned long window);

// Asks for the X window's top left at `at` on the screen (device pixels), as a window manager
// takes a client's request: it may put it elsewhere.
void RequestOrigin(unsigned long window, QPoint at);

// Tells the toolkit the X window's place on the screen once more, as a window manager does after a
// move (a synthetic ConfigureNotify), where it differs from the toolkit's `known` geometry (device
// pixels) and no resize is on its way. True if it was told.
bool ConfirmPlace(unsigned long window, QRect known);

// How far below its frame's top the X window lies (a title bar's height, or a border's), in device
// pixels; none where the window manager put it in no frame.
std::optional<int> DepthInFrame(unsigned long window);

// Asks the window manager to iconify the X window (ICCCM's WM_CHANGE_STATE to the root).
void RequestIconic(unsigned long window);

// Follows the owner of the compositing manager's selection (_NET_WM_CM_Sn) on X11, KWin's own
// state where KWin runs, and the frame the window manager puts the window in, and calls `changed`
// with whether a compositing manager shows the window's alpha now, each time that changes, and
// `moved` each time that frame is put in another place or the window in another frame.
// Elsewhere it never calls.
class CompositorWatch final : public QAbstractNativeEventFilter {
 public:
  CompositorWatch(std::function<void(bool)> changed, std::function<void()> moved);
  ~CompositorWatch() override;
  CompositorWatch(const CompositorWatch&) = delete;
  CompositorWatch& operator=(const CompositorWatch&) = delete;

  // Starts watching; returns whether a compositing manager runs now (true off X11). Any change
  // after it is reported.
  bool Start();
  // The X window whose alpha is to be shown: its frame is looked at each time the window manager
  // puts it in another, and as it is mapped.
  void Follow(unsigned long window);
  // Whether the window manager put the window in a frame of its own (until it is mapped, taken
  // to): where it maps it without one, nothing draws it a title bar. A change is reported too.
  bool framed() const { return framed_; }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void Update();
  // `mapped`: the window was mapped just now, where it stays.
  void LookAtFrame(bool mapped);
  // Hears of each move of the frame that now holds the window, and calls `moved`.
  void FollowFrameMoves(xcb_connection_t* connection);

  std::function<void(bool)> changed_;
  std::function<void()> moved_;
  std::unique_ptr<KWinCompositing> kwin_;
  bool owned_ = true;          // the selection has an owner
  bool kwinActive_ = true;     // KWin does not say it stopped compositing
  bool alphaReaches_ = true;   // the window's frame, if any, has an alpha channel
  bool opaqueFrames_ = false;  // the last frame seen had none
  bool framed_ = true;
  bool reportedFramed_ = true;
  unsigned long window_ = 0;
  unsigned long followed_ = 0;  // the program's own X window
  unsigned long frame_ = 0;     // the outermost window that holds it, whose moves are followed
  unsigned selection_ = 0;      // the selection's atom
  unsigned notifyEvent_ = 0;    // the response type of XFixes' selection notify
  bool composited_ = true;
  bool installed_ = false;
};

}  // namespace qt
