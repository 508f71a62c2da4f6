// The program's X11 display, for the few things the window asks of the X server itself.
#pragma once

struct xcb_connection_t;

namespace qt {

// Whether the program shows on an X11 display (Qt's xcb platform), not on Wayland or offscreen.
bool OnX11();

// The program's connection to the X server, or null where it runs on no X11 display.
xcb_connection_t* X11Connection();

}  // namespace qt
