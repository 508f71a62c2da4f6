// The compositing manager owns the selection _NET_WM_CM_Sn of the screen it composites; XFixes
// reports each change of that selection's owner, which is when the window must change how it is
// made see-through.
#include "qt/compositing.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace platform::qt {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The screen the program's display names (":0.1" is screen 1).
int ScreenNumber() {
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY")) {
    const std::string name = display;
    const std::size_t colon = name.rfind(':');
    const std::size_t dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot != std::string::npos && dot + 1 < name.size()) {
      screen = std::atoi(name.c_str() + dot + 1);
    }
  }
  return screen;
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
  bus.callWithCallback(ask, this, SLOT(Answered(QDBusVariant)), SLOT(NoAnswer()));
}

void KWinCompositing::Answered(const QDBusVariant& active) {
  const QVariant value = active.variant();
  if (value.typeId() == QMetaType::Bool) active_(value.toBool());
}

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

CompositorWatch::CompositorWatch(std::function<void(bool)> changed)
    : changed_(std::move(changed)) {}

CompositorWatch::~CompositorWatch() {
  if (installed_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool CompositorWatch::Start() {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return composited_ = QGuiApplication::platformName() != QLatin1String("xcb");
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
  // The bus after the first frame: nothing of it holds up the window's start.
  kwin_ = std::make_unique<KWinCompositing>([this](bool active) {
    kwinActive_ = active;
    Update();
  });
  QTimer::singleShot(250, kwin_.get(), [kwin = kwin_.get()] { kwin->Watch(); });
  return composited_;
}

void CompositorWatch::Update() {
  const bool now = owned_ && kwinActive_;
  if (now == composited_) return;
  composited_ = now;
  changed_(now);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!installed_ || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != notifyEvent_) return false;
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

}  // namespace platform::qt
