// SDL 2.26 wakes its own event wait by sending an event to the window over a second X
// connection. When the window closes right after such a wakeup, the X server may take the
// window's destruction first and answer the wakeup with BadWindow, which Xlib's default
// handler turns into exit(1) while SDL shuts down. That one harmless error is let pass.
#pragma once

namespace qm {

// Before SDL starts (SDL keeps the handler it finds and puts it back when it quits).
void tolerate_events_to_closed_windows();

}  // namespace qm
