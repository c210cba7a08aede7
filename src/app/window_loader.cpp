#include "app/window_loader.h"

#include <dlfcn.h>

#include "app/window_module.h"

namespace qm {
namespace {

std::filesystem::path this_program() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

// Loaded once and never let go: its code runs until the program ends.
void* load_module(std::string& error) {
  const std::filesystem::path path = window_module_path(this_program());
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    error =
        "cannot load the window's part of the program: " + std::string(why ? why : path.string());
  }
  return module;
}

template <typename Entry>
Entry entry_of(void* module, const char* name, std::string& error) {
  void* found = ::dlsym(module, name);
  if (!found) error = "the window's part of the program has no " + std::string(name);
  return reinterpret_cast<Entry>(found);
}

}  // namespace

std::filesystem::path window_module_path(const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / kWindowModuleFile, error))
    return folder / kWindowModuleFile;
  return (folder / QM_WINDOW_FROM_BINARY / kWindowModuleFile).lexically_normal();
}

std::optional<int> run_window_module(const WindowRun& run, std::string& error) {
  void* module = load_module(error);
  if (!module) return std::nullopt;
  const auto entry = entry_of<QmRunWindow>(module, kRunWindowEntry, error);
  if (!entry) return std::nullopt;
  return entry(&run);
}

bool show_error_box_of_module(const std::string& title, const std::string& text) {
  std::string error;
  void* module = load_module(error);
  if (!module) return false;
  const auto entry = entry_of<QmShowErrorBox>(module, kShowErrorBoxEntry, error);
  return entry && entry(title.c_str(), text.c_str());
}

}  // namespace qm
