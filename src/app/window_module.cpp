#include "app/window_module.h"

#include <exception>
#include <iostream>

#include "hosts/sdl/message_box.h"

extern "C" __attribute__((visibility("default"))) int qm_run_window(const qm::WindowRun* run) {
  try {
    return qm::run_window(*run);
  } catch (const std::exception& e) {
    std::cerr << "quellmarsh: " << e.what() << '\n';
    return 1;
  }
}

extern "C" __attribute__((visibility("default"))) bool qm_show_error_box(const char* title,
                                                                         const char* text) {
  return qm::show_error_box(title, text);
}
