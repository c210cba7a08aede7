// Files in memory, by plain name, for running the game over a labyrinth that is no directory.
// Files the game writes are kept too, for as long as the object lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/host_files.h"

namespace qm::level_check {

class MemoryFiles final : public HostFiles {
 public:
  explicit MemoryFiles(std::map<std::string, std::vector<std::uint8_t>> files);

  HostError open(const std::string& name, HostOpen how, std::unique_ptr<HostFile>& file) override;
  bool exists(const std::string& name) override;
  HostError rename(const std::string& from, const std::string& to) override;
  HostError remove(const std::string& name) override;
  HostError sync_directory(const std::string&) override { return HostError::None; }
  HostError list(const std::string& directory, std::vector<std::string>& names) override;
  HostError lock(const std::string& name, std::unique_ptr<HostLock>& lock) override;
  std::string process_tag() override { return "memory"; }

 private:
  using Bytes = std::vector<std::uint8_t>;
  std::map<std::string, std::shared_ptr<Bytes>> files_;
};

}  // namespace qm::level_check
