// The entry points of the window's module (quellmarsh-window.so), which the program loads
// only when it opens a window; plain C, so that nothing but these names is shared.
#pragma once

#include "app/window_run.h"

extern "C" {
// run_window of the module; an exception is reported there, as status 1.
using QmRunWindow = int (*)(const qm::WindowRun* run);
// show_error_box of the module; false when no box could be shown.
using QmShowErrorBox = bool (*)(const char* title, const char* text);
}

inline constexpr const char* kWindowModuleFile = "quellmarsh-window.so";
inline constexpr const char* kRunWindowEntry = "qm_run_window";
inline constexpr const char* kShowErrorBoxEntry = "qm_show_error_box";
