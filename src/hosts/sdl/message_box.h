// A message box of the desktop, for a failure before the window opens.
#pragma once

#include <string>

namespace qm {

// Shows text and waits for the player to close the box; false when no box could be shown
// (no display).
bool show_error_box(const std::string& title, const std::string& text);

}  // namespace qm
