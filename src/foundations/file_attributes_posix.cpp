// Owner and write permission of a file (POSIX); file_attributes_win.cpp is the Windows
// counterpart.
#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include "foundations/files.h"

namespace kvt {

bool mayWriteFile(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void keepFileOwner(const std::string& target, const std::string& temp) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return;
  // Only an administrator may give a file away; anyone may keep their own group. A failure
  // leaves the file ours, which is what a save by this user makes anyway.
  if (::chown(temp.c_str(), st.st_uid, st.st_gid) != 0 &&
      ::chown(temp.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    return;
  }
}

}  // namespace kvt

#endif
