// A reparenting window manager that is slow to put a new frame in place, in the order a loaded
// openbox at times takes: a new window goes into a frame at the screen's corner, hears its place
// (a synthetic ConfigureNotify) and then a real notice of its place in the frame, which makes a
// toolkit ask the server where it is while the frame is still at the corner; the frame reaches
// that place a moment later, and nothing tells the window again. Whatever the window then takes
// from the toolkit's figure (a pop-up's place, a box's) is wrong unless it follows its frame.
//
// Otherwise plain: a request to move or resize a framed window is done and told (ICCCM), a
// window that withdraws or goes loses its frame, and nothing else is offered (no EWMH).
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Framed {
  xcb_window_t frame;
  int16_t x;
  int16_t y;
};

xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;
std::map<xcb_window_t, Framed> framed;  // by the client window

void Tell(xcb_window_t window, int16_t x, int16_t y, uint16_t width, uint16_t height) {
  xcb_configure_notify_event_t notice{};
  notice.response_type = XCB_CONFIGURE_NOTIFY;
  notice.event = window;
  notice.window = window;
  notice.x = x;
  notice.y = y;
  notice.width = width;
  notice.height = height;
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&notice));
}

void Manage(xcb_window_t window) {
  const Reply<xcb_get_geometry_reply_t> at(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
      &std::free);
  if (!at) return;
  const xcb_window_t frame = xcb_generate_id(connection);
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, frame, screen->root, 0, 0, at->width,
                    at->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_EVENT_MASK, &mask);
  xcb_change_save_set(connection, XCB_SET_MODE_INSERT, window);
  // One pixel down first, so that the move to the frame's corner is a real notice.
  xcb_reparent_window(connection, window, frame, 0, 1);
  xcb_map_window(connection, window);
  xcb_map_subwindows(connection, frame);
  xcb_map_window(connection, frame);
  Tell(window, at->x, at->y, at->width, at->height);
  const std::array<uint32_t, 2> corner{0, 0};
  xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                       corner.data());
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  xcb_flush(connection);
  framed[window] = {frame, at->x, at->y};
  // The window reads the real notice meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::array<uint32_t, 2> place{static_cast<uint32_t>(at->x), static_cast<uint32_t>(at->y)};
  xcb_configure_window(connection, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place.data());
  xcb_flush(connection);
}

void Unmanage(xcb_window_t window, bool gone) {
  const auto found = framed.find(window);
  if (found == framed.end()) return;
  if (!gone) {
    xcb_reparent_window(connection, window, screen->root, found->second.x, found->second.y);
  }
  xcb_destroy_window(connection, found->second.frame);
  framed.erase(found);
  xcb_flush(connection);
}

void Configure(const xcb_configure_request_event_t& request) {
  const auto found = framed.find(request.window);
  if (found == framed.end()) {
    // Not framed: done as asked.
    std::array<uint32_t, 4> values{};
    std::size_t n = 0;
    const uint16_t mask = request.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT);
    if (mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(request.x);
    if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(request.y);
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = request.height;
    xcb_configure_window(connection, request.window, mask, values.data());
    xcb_flush(connection);
    return;
  }
  Framed& f = found->second;
  const Reply<xcb_get_geometry_reply_t> at(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, request.window), nullptr),
      &std::free);
  if (!at) return;
  uint16_t width = at->width;
  uint16_t height = at->height;
  if (request.value_mask & XCB_CONFIG_WINDOW_X) f.x = request.x;
  if (request.value_mask & XCB_CONFIG_WINDOW_Y) f.y = request.y;
  if (request.value_mask & XCB_CONFIG_WINDOW_WIDTH) width = request.width;
  if (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT) height = request.height;
  const std::array<uint32_t, 4> frame{static_cast<uint32_t>(f.x), static_cast<uint32_t>(f.y), width,
                                      height};
  xcb_configure_window(connection, f.frame,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       frame.data());
  const std::array<uint32_t, 2> size{width, height};
  xcb_configure_window(connection, request.window,
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data());
  Tell(request.window, f.x, f.y, width, height);
  xcb_flush(connection);
}

}  // namespace

int main() {
  int screenNumber = 0;
  connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "late_frame_wm: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  screen = it.data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
          xcb_request_check(connection, xcb_change_window_attributes_checked(
                                            connection, screen->root, XCB_CW_EVENT_MASK, &mask)),
          &std::free);
      error) {
    std::fprintf(stderr, "late_frame_wm: another window manager runs\n");
    return 1;
  }
  std::fprintf(stderr, "late_frame_wm: managing the screen\n");
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    switch (event->response_type & 0x7F) {
      case XCB_MAP_REQUEST: {
        const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
        if (framed.count(request->window) == 0) {
          Manage(request->window);
        } else {
          xcb_map_window(connection, request->window);
          xcb_map_window(connection, framed[request->window].frame);
          xcb_flush(connection);
        }
        break;
      }
      case XCB_CONFIGURE_REQUEST:
        Configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
        break;
      case XCB_UNMAP_NOTIFY: {
        const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
        // Its own unmap (a withdrawal), not the one of the reparenting.
        if (unmap->event != screen->root) Unmanage(unmap->window, false);
        break;
      }
      case XCB_DESTROY_NOTIFY:
        Unmanage(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window, true);
        break;
      default:
        break;
    }
    std::free(event);
  }
  return 0;
}
