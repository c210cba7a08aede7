// The page's files: the game's plain names over two folders. The data package (pictures and
// levels.001) is a folder in memory, filled anew at every visit; the saves live in a folder
// the browser keeps (IndexedDB). A name found in the save folder is that folder's, else a
// name found in the data folder is that one's, and every file made anew goes to the save
// folder. The browser's copy of the save folder is brought up to date by one sync after the
// game's own flushes: the host asks sync_wanted() at its pause points.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm {

class SaveFolderFiles final : public HostFiles {
 public:
  // base opens the paths; save_folder and data_folder without a trailing slash.
  SaveFolderFiles(std::unique_ptr<HostFiles> base, std::string save_folder,
                  std::string data_folder);

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override;
  bool exists(const std::string& name) override;
  HostError rename(const std::string& from, const std::string& to) override;
  HostError remove(const std::string& name) override;
  // Flushes the save folder, and marks it for the browser's sync.
  HostError sync_directory(const std::string& name) override;
  // The save folder's names: only there are files made, and a save's leftovers found.
  HostError list(const std::string& directory, std::vector<std::string>& names) override;
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override;
  std::string process_tag() override { return base_->process_tag(); }
  HostError inspect(const std::string& name, HostEntry& entry) override {
    return base_->inspect(path_of(name), entry);
  }

  // True once since the last flush of the save folder: the time for one sync.
  bool sync_wanted();

  // Where a plain name lives now (for a name in neither folder: the save folder).
  std::string path_of(const std::string& name);

 private:
  std::string in_saves(const std::string& name) const { return save_folder_ + "/" + name; }
  std::string in_data(const std::string& name) const { return data_folder_ + "/" + name; }

  std::unique_ptr<HostFiles> base_;
  std::string save_folder_;
  std::string data_folder_;
  bool sync_wanted_ = false;
};

}  // namespace qm
