// What the numbered files and the memory images share inside the file services.
#pragma once

#include <memory>
#include <string>

#include "services/files.h"

namespace qm {

namespace files_detail {

// Beside the real file, so the rename that puts it in place stays within one directory.
inline constexpr const char* kTemporarySuffix = ".qm-new";

// Empty, or holding a byte the host cannot take in a name.
bool bad_name(const std::string& name);
// The run-time error of a refusal while opening (creating: or creating) name.
int open_error(HostFiles& host, HostError error, const std::string& name, bool creating);
// The run-time error of a write or flush that did not complete.
int write_error(HostError error);

}  // namespace files_detail

// A file staged under its temporary name; file stays open until the commit flushes it.
struct Files::Staged {
  std::string name;
  std::string temporary;
  std::unique_ptr<HostFile> file;
  int failed = 0;  // the error of a write to the temporary that did not complete
};

}  // namespace qm
