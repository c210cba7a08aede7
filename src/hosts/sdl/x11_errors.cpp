#include "hosts/sdl/x11_errors.h"

#ifdef QM_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace qm {

#ifdef QM_HAVE_X11
namespace {

int tolerate_closed_window(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  // Every other error is as fatal as Xlib makes it: fetch its own handler and let it report.
  XSetErrorHandler(nullptr);
  const XErrorHandler xlib_handler = XSetErrorHandler(tolerate_closed_window);
  return xlib_handler(display, error);
}

}  // namespace

void tolerate_events_to_closed_windows() {
  XSetErrorHandler(tolerate_closed_window);
}
#else
void tolerate_events_to_closed_windows() {}
#endif

}  // namespace qm
