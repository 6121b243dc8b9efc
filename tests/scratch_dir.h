// A scratch folder for the tests that write files.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace kvt::test {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  // Each try draws a new random name, and create_directory returns false when that name already
  // exists, so a clash only costs another draw; construction throws only after 100 clashes in a
  // row.
  ScratchDir() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
      path_ = std::filesystem::temp_directory_path() / ("kvt-test-" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("no scratch folder");
  }
  // Owner permissions are given back first so that a folder a test made read-only can still be
  // removed; both calls report errors through ec, so the destructor never throws.
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }
  const std::filesystem::path& path() const { return path_; }
  // Only direct entries are counted, not those inside subfolders; with no error_code passed, a
  // missing folder makes the iterator throw.
  std::size_t entries() const {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(path_);
         it != std::filesystem::directory_iterator(); ++it)
      ++n;
    return n;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kvt::test
