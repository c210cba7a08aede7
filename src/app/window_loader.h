// The window's module, found beside the program (a build tree) or where it is installed
// relative to the program, and loaded when a window is to open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/window_run.h"

namespace qm {

// Where the module of a program at executable is: beside it, else installed.
std::filesystem::path window_module_path(const std::filesystem::path& executable);

// The window run through the module; nullopt and why in error when it cannot be loaded.
std::optional<int> run_window_module(const WindowRun& run, std::string& error);
// The desktop's message box through the module; false when none could be shown.
bool show_error_box_of_module(const std::string& title, const std::string& text);

}  // namespace qm
