// Owner and write permission of a file (Windows); file_attributes_posix.cpp is the POSIX
// counterpart.
#ifdef _WIN32

#include <windows.h>

#include "foundations/files.h"

namespace kvt {

bool mayWriteFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(pathFromUtf8(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// A new file in a folder inherits the folder's access rules, as the old file did.
void keepFileOwner(const std::string&, const std::string&) {}

}  // namespace kvt

#endif
