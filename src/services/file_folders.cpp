// The data folder the game's plain names are read from, and the making of a save folder.
#include "services/files.h"
#include "services/files_internal.h"

namespace qm {

std::string Files::place(const std::string& name) const {
  // An empty name or one the host cannot take is refused as it stands; a name with a
  // folder of its own (the save pair's) is the caller's.
  if (data_folder_.empty() || files_detail::bad_name(name) || name.find('/') != std::string::npos)
    return name;
  return data_folder_.back() == '/' ? data_folder_ + name : data_folder_ + '/' + name;
}

void Files::make_folders(const std::string& path, ErrorSite site) {
  const HostError error = host_.make_folders(path);
  if (error != HostError::none)
    raise(files_detail::open_error(host_, error, path, true), site, path);
}

}  // namespace qm
