// The compositing manager owns the selection _NET_WM_CM_Sn of the screen it composites; XFixes
// reports each change of that selection's owner, which is when the window must change how it is
// made see-through.
#include "qt/compositing.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/x_display_name.h"
#include "qt/x11.h"

namespace qt {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The screen the program's display names (":0.1" is screen 1).
int ScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  return platform::SplitXDisplay(display != nullptr ? display : "").screen;
}

xcb_window_t RootWindow(xcb_connection_t* connection, int screen) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem > 0 && i < screen; ++i) xcb_screen_next(&it);
  return it.rem > 0 ? it.data->root : XCB_NONE;
}

// The compositing manager's selection of that screen.
xcb_atom_t CompositorSelection(xcb_connection_t* connection, int screen) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  const Reply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<uint16_t>(selection.size()), selection.data()),
          nullptr),
      &std::free);
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool HasOwner(xcb_connection_t* connection, xcb_atom_t selection) {
  const Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                    nullptr),
      &std::free);
  return owner && owner->owner != XCB_NONE;
}

// Where the window's top left lies in `other`'s coordinates; none if either is gone.
std::optional<QPoint> OriginIn(xcb_connection_t* connection, unsigned long window,
                               xcb_window_t other) {
  const Reply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(
          connection,
          xcb_translate_coordinates(connection, static_cast<xcb_window_t>(window), other, 0, 0),
          nullptr),
      &std::free);
  if (!at) return std::nullopt;
  return QPoint(at->dst_x, at->dst_y);
}

// The outermost window that holds `window` below the root: the window manager's frame, or the
// window itself where nothing frames it; none if the server does not know it.
std::optional<xcb_window_t> TopFrame(xcb_connection_t* connection, unsigned long window) {
  auto top = static_cast<xcb_window_t>(window);
  for (int depth = 0; depth < 16; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr), &std::free);
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_NONE) break;
    top = tree->parent;
  }
  return top;
}

}  // namespace

void KWinCompositing::Watch() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString service = QStringLiteral("org.kde.KWin");
  const QString path = QStringLiteral("/Compositor");
  const QString interface = QStringLiteral("org.kde.kwin.Compositing");
  bus.connect(service, path, interface, QStringLiteral("compositingToggled"), this,
              SLOT(Toggled(bool)));
  QDBusMessage ask = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  ask << interface << QStringLiteral("active");
  bus.callWithCallback(ask, this, SLOT(Answered(QDBusMessage)), SLOT(NoAnswer()));
}

void KWinCompositing::Answered(const QDBusMessage& reply) {
  const QList<QVariant> arguments = reply.arguments();
  if (arguments.isEmpty()) return;
  const QVariant value = arguments.front().value<QDBusVariant>().variant();
  if (value.typeId() == QMetaType::Bool) active_(value.toBool());
}

Frame FrameOf(xcb_connection_t* connection, unsigned long window) {
  // Up from the window to the root's child, which is what a compositing manager composites.
  auto w = static_cast<xcb_window_t>(window);
  Frame found = Frame::None;
  for (int depth = 0; depth < 16; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr), &std::free);
    if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE) return found;
    const Reply<xcb_get_geometry_reply_t> parent(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, tree->parent), nullptr),
        &std::free);
    if (parent && parent->depth != 32) return Frame::Opaque;
    found = Frame::WithAlpha;
    w = tree->parent;
  }
  return found;
}

std::optional<QPoint> OriginOnScreen(unsigned long window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return std::nullopt;
  return OriginIn(connection, window, RootWindow(connection, ScreenNumber()));
}

void RequestOrigin(unsigned long window, QPoint at) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  const std::array<uint32_t, 2> values{static_cast<uint32_t>(at.x()),
                                       static_cast<uint32_t>(at.y())};
  xcb_configure_window(connection, static_cast<xcb_window_t>(window),
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
  xcb_flush(connection);
}

bool ConfirmPlace(unsigned long window, QRect known) {
  const std::optional<QPoint> origin = OriginOnScreen(window);
  if (!origin || *origin == known.topLeft()) return false;
  xcb_connection_t* connection = X11Connection();
  const auto id = static_cast<xcb_window_t>(window);
  const Reply<xcb_get_geometry_reply_t> size(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
  // While a resize is on its way (the toolkit's figure ahead of the server's) a notice of the
  // old size could land after the resize's own and undo it; that one makes the toolkit ask the
  // server for the place anyway. A pixel apart is the toolkit's rounding at a fractional scale.
  if (!size || std::abs(size->width - known.width()) > 1 ||
      std::abs(size->height - known.height()) > 1) {
    return false;
  }
  // A synthetic notice carries the place on the screen, which the toolkit takes as it stands (a
  // real one only the place in the frame, which makes it ask the server).
  xcb_configure_notify_event_t notice{};
  notice.response_type = XCB_CONFIGURE_NOTIFY;
  notice.event = id;
  notice.window = id;
  notice.above_sibling = XCB_NONE;
  notice.x = static_cast<int16_t>(origin->x());
  notice.y = static_cast<int16_t>(origin->y());
  notice.width = size->width;
  notice.height = size->height;
  notice.border_width = size->border_width;
  xcb_send_event(connection, 0, id, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&notice));
  xcb_flush(connection);
  return true;
}

std::optional<int> DepthInFrame(unsigned long window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return std::nullopt;
  const std::optional<xcb_window_t> top = TopFrame(connection, window);
  if (!top || *top == static_cast<xcb_window_t>(window)) return std::nullopt;
  const std::optional<QPoint> at = OriginIn(connection, window, *top);
  if (!at) return std::nullopt;
  return at->y();
}

void RequestIconic(unsigned long window) {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return;
  const char name[] = "WM_CHANGE_STATE";
  const Reply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
                            nullptr),
      &std::free);
  if (!atom) return;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window);
  message.type = atom->atom;
  message.data.data32[0] = 3;  // IconicState
  xcb_send_event(connection, 0, RootWindow(connection, ScreenNumber()),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

CompositorWatch::CompositorWatch(std::function<void(bool)> changed, std::function<void()> moved)
    : changed_(std::move(changed)), moved_(std::move(moved)) {}

CompositorWatch::~CompositorWatch() {
  if (installed_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool CompositorWatch::Start() {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return composited_ = !OnX11();
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  const int screen = ScreenNumber();
  selection_ = CompositorSelection(connection, screen);
  const xcb_window_t root = RootWindow(connection, screen);
  if (selection_ != XCB_ATOM_NONE && root != XCB_NONE && xfixes && xfixes->present) {
    // Qt's own connection has agreed on an XFixes version already. The reports come for the root
    // window, which Qt selects none for itself, and before the program's own window is made.
    window_ = root;
    notifyEvent_ = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    xcb_xfixes_select_selection_input(connection, static_cast<xcb_window_t>(window_), selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
  }
  // Asked after the watch began: a change between the two is reported, not lost.
  owned_ = selection_ != XCB_ATOM_NONE && HasOwner(connection, selection_);
  composited_ = owned_;
  kwin_ = std::make_unique<KWinCompositing>([this](bool active) {
    kwinActive_ = active;
    Update();
  });
  // Where a compositing manager runs it may be a KWin whose compositing is suspended: asked at
  // once, the answer comes with the window's first frames. Elsewhere the bus a quarter of a
  // second later, well after the first frame: nothing of it holds up the window's start.
  constexpr int kAfterFirstFrameMs = 250;
  QTimer::singleShot(owned_ ? 0 : kAfterFirstFrameMs, kwin_.get(),
                     [kwin = kwin_.get()] { kwin->Watch(); });
  return composited_;
}

void CompositorWatch::Follow(unsigned long window) {
  followed_ = window;
  LookAtFrame(false);
}

void CompositorWatch::LookAtFrame(bool mapped) {
  xcb_connection_t* connection = X11Connection();
  if (!connection || followed_ == 0) return;
  FollowFrameMoves(connection);
  switch (FrameOf(connection, followed_)) {
    case Frame::WithAlpha:
      alphaReaches_ = true;
      opaqueFrames_ = false;
      framed_ = true;
      break;
    case Frame::Opaque:
      alphaReaches_ = false;
      opaqueFrames_ = true;
      framed_ = true;
      break;
    case Frame::None:
      // Mapped without a frame: no window manager, or one that draws no title bars.
      if (mapped) framed_ = false;
      // Out of its frame: a window manager that frames it anew, or went. One that gave it a frame
      // without alpha before will again: until a frame with alpha is seen, the window is shown as
      // one without.
      alphaReaches_ = !opaqueFrames_;
      break;
  }
  Update();
}

void CompositorWatch::FollowFrameMoves(xcb_connection_t* connection) {
  const std::optional<xcb_window_t> top = TopFrame(connection, followed_);
  if (top && *top != followed_ && *top != frame_) {
    // A frame's move does not move the window inside it, so the window itself hears of it only
    // from the window manager; asked before its place is looked at, so no move is missed.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, *top, XCB_CW_EVENT_MASK, &mask);
  }
  frame_ = top && *top != followed_ ? *top : 0;
  moved_();
}

void CompositorWatch::Update() {
  const bool now = owned_ && kwinActive_ && alphaReaches_;
  if (now == composited_ && framed_ == reportedFramed_) return;
  composited_ = now;
  reportedFramed_ = framed_;
  changed_(now);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!installed_ || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const uint8_t kind = event->response_type & 0x7F;
  if (followed_ != 0 && (kind == XCB_REPARENT_NOTIFY || kind == XCB_MAP_NOTIFY)) {
    // The window manager put the window in a frame (or took it out again), or mapped it in one.
    const auto window = kind == XCB_REPARENT_NOTIFY
                            ? reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window
                            : reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
    if (window == followed_) LookAtFrame(kind == XCB_MAP_NOTIFY);
    return false;
  }
  if (kind == XCB_CONFIGURE_NOTIFY && frame_ != 0 &&
      reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == frame_) {
    moved_();
    return false;
  }
  if (kind != notifyEvent_) return false;
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (notify->window != window_ || notify->selection != selection_) return false;
  // A new owner is a compositing manager that came; a destroyed window or closed client, one
  // that went.
  owned_ = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
           notify->owner != XCB_NONE;
  if (owned_) kwinActive_ = true;  // a KWin that claims the selection anew composites again
  Update();
  return false;  // Qt follows the same selection for itself
}

}  // namespace qt
