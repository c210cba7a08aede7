// Whole host files in one go, for reports, pictures, scripts and the tools' data files,
// outside the game's own numbered files. Only regular files are read; every write replaces
// its file atomically, so a failure or a crash leaves the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm {

// What a host refusal means, in the words of the C library ("No space left on device").
std::string host_error_text(HostError error);

// The file whole. False and "cannot read PATH: reason" in error when it cannot be read, is no
// regular file, or holds more than limit bytes.
bool read_whole_file(HostFiles& host, const std::string& path, std::size_t limit,
                     std::vector<std::uint8_t>& bytes, std::string& error);
bool read_whole_file(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error);

// At most the first limit bytes; the rest of a longer file is not read.
bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     std::string& error);

// Writes a temporary beside path, flushes it and renames it over path. False and "cannot
// write PATH: reason" in error when it cannot; path is then as it was. A path that names
// something other than a regular file (a device, a FIFO) is refused, never replaced.
bool write_whole_file(HostFiles& host, const std::string& path, const void* data, std::size_t size,
                      std::string& error);
bool write_whole_file(const std::string& path, const void* data, std::size_t size,
                      std::string& error);

// Makes the folder and its missing parents (mode 0700), and flushes the parent of each one
// made, so that a file flushed into it later is not lost with its folder when the power goes.
HostError make_folders_durably(HostFiles& host, const std::string& path);

}  // namespace qm
