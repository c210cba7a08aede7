// Writing a whole file of the host in one go, for reports and pictures outside the game's
// own file services.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

// False and "cannot write PATH: reason" in error when the file cannot be written whole.
bool write_whole_file(const std::string& path, const void* data, std::size_t size,
                      std::string& error);

}  // namespace qm
