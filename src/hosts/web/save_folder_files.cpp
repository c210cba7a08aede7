/*
 * Turns plain names into paths in one of two folders and hands each call to the wrapped base.
 * Existing files are looked up through path_of, saves first; new files, rename targets, locks and
 * listings use the save folder alone.
 */
#include "hosts/web/save_folder_files.h"

#include <utility>

namespace qm {

SaveFolderFiles::SaveFolderFiles(std::unique_ptr<HostFiles> base, std::string save_folder,
                                 std::string data_folder)
    : base_(std::move(base)),
      save_folder_(std::move(save_folder)),
      data_folder_(std::move(data_folder)) {}

std::string SaveFolderFiles::path_of(const std::string& name) {
  if (base_->exists(in_saves(name))) return in_saves(name);
  if (base_->exists(in_data(name))) return in_data(name);
  return in_saves(name);
}

HostError SaveFolderFiles::open(const std::string& name, HostOpen how,
                                std::unique_ptr<HostFile>& file) {
  // A file written anew always goes to the saves, so a save never lands in the package.
  const bool anew = how == HostOpen::CreateTruncateWrite || how == HostOpen::CreateNew ||
                    how == HostOpen::CreateNewReadWrite;
  // Any other mode follows path_of, so it can open the data folder's file.
  return base_->open(anew ? in_saves(name) : path_of(name), how, file);
}

bool SaveFolderFiles::exists(const std::string& name) {
  return base_->exists(in_saves(name)) || base_->exists(in_data(name));
}

HostError SaveFolderFiles::rename(const std::string& from, const std::string& to) {
  return base_->rename(path_of(from), in_saves(to));
}

HostError SaveFolderFiles::remove(const std::string& name) {
  // With the name in both folders only the save folder's file goes, and exists() stays true
  // through the other.
  return base_->remove(path_of(name));
}

HostError SaveFolderFiles::sync_directory(const std::string& name) {
  // Set whatever the flush below returns.
  sync_wanted_ = true;
  return base_->sync_directory(in_saves(name));
}

HostError SaveFolderFiles::list(const std::string& directory, std::vector<std::string>& names) {
  return base_->list(directory.empty() ? save_folder_ : in_saves(directory), names);
}

HostError SaveFolderFiles::lock(const std::string& name, std::unique_ptr<HostLock>& lock) {
  return base_->lock(in_saves(name), lock);
}

bool SaveFolderFiles::sync_wanted() {
  // Reads and clears together: three flushes between two calls give one true.
  return std::exchange(sync_wanted_, false);
}

}  // namespace qm
