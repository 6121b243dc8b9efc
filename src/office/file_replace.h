// Writing a file through a temporary one beside it, so a failed write never leaves a broken
// file where a good one was.
#pragma once

#include <filesystem>
#include <string>

namespace kvt::office {

std::filesystem::path fsPath(const std::string& utf8);
// A new temporary file for a save of `path`: beside the file (a link's target) as "~NAME.tmpN",
// which the next save of the same file removes when a cut-off save left it. OfficeError naming
// `path` when it is a folder, read-only or its folder cannot be written.
std::string tempNameFor(const std::string& path);
// Renames the finished temporary file over `path` (a link's target), keeping the permissions and
// owner of the file it replaces; throws OfficeError naming `path`.
void replaceWithTemp(const std::string& temp, const std::string& path);
// Removes a temporary file left by a failed write (errors ignored).
void dropTemp(const std::string& temp);

}  // namespace kvt::office
