// Helpers shared by the storage tests: file contents and the xmllint check.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../scratch_dir.h"

namespace kvt::test {

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool haveXmllint() { return std::system("xmllint --version > /dev/null 2>&1") == 0; }

// True when xmllint reads the document without an error.
inline bool xmllintAccepts(const std::string& xml) {
  ScratchDir dir;
  const std::string f = dir.file("doc.xml");
  spit(f, xml);
  return std::system(("xmllint --noout '" + f + "'").c_str()) == 0;
}

// Running as root ignores folder permissions, so read-only checks cannot be made then.
inline bool permissionsApply() {
  ScratchDir dir;
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::ofstream probe(dir.file("probe"));
  const bool wrote = static_cast<bool>(probe);
  probe.close();
  return !wrote;
}

}  // namespace kvt::test
