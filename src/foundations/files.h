// File helpers. Paths are UTF-8 strings everywhere; convert with pathFromUtf8/utf8FromPath at
// the std::filesystem boundary (on Windows a narrow path would be read in the ANSI code page).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kvt {

std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string utf8FromPath(const std::filesystem::path& p);

// Opens a file named by a UTF-8 path with a std::fopen mode ("rb", "wb", "wbx" ...).
std::FILE* openFile(const std::string& path, const char* mode);

// Files under `folder` and all its subfolders whose names match `mask` (wildcards * and ?,
// letter case ignored; "*" or empty matches all), sorted. Unreadable folders are skipped;
// symbolic links to folders are not followed.
std::vector<std::string> findFiles(const std::string& folder, const std::string& mask = "*");

// Creates a new, empty file named prefix + a random number below 86400000 + ext in `folder`
// (the temporary folder when `folder` does not exist) and returns its path. The file is
// created exclusively, so two callers never get the same name. A missing "." before a
// non-empty ext is added. Throws std::runtime_error after repeated collisions or when the
// folder cannot be written.
std::string newTempFile(const std::string& folder, const std::string& prefix,
                        const std::string& ext);

// The temporary file of a save that replaces `target`: "~NAME.tmpN" beside it (NAME the
// target's file name, N a random number), created exclusively. Temporary files of the same
// target left by a save that was cut off are removed first, with those a library made from
// such a name ("~NAME.tmpN.XXXXXX"). Throws std::runtime_error naming
// the target when the file cannot be created.
// Without removeLeftovers the folder is not searched (for many saves into one folder after one
// removeSaveLeftovers, which keeps them linear in time).
std::string newSaveTempFile(const std::string& target, bool removeLeftovers = true);

// Removes from `folder` every temporary file a cut-off save left ("~NAME.tmpN" and
// "~NAME.tmpN.XXXXXX", N digits).
void removeSaveLeftovers(const std::string& folder);

// Where a save of `path` lands: a symbolic link is followed to the file it names (the save
// replaces that file and the link stays), otherwise `path` itself. std::runtime_error naming
// `path` when the file exists and is read-only: a save never replaces a file its owner has
// protected, even where the folder would allow it.
std::string resolveSaveTarget(const std::string& path);

// Gives the finished temporary file `temp` the permissions and, where the system allows, the
// owner and group of `target` before it is renamed over it, so a save never widens who may read
// or write a file. Nothing happens when `target` does not exist.
void keepFileAttributes(const std::string& target, const std::string& temp);

// True when this process may write the existing file (file_attributes_*.cpp).
bool mayWriteFile(const std::string& path);
// Gives `temp` the owner and group of `target` where the system allows (file_attributes_*.cpp).
void keepFileOwner(const std::string& target, const std::string& temp);

// True when an extension may be added to the output name `path`: its file name has none and it
// names no device or pipe (/dev/full, /dev/stdout), which is written as it is named. A folder's
// name may get one: "out" beside a folder out becomes "out.rd", as a new file's name does.
bool mayAddExtension(const std::string& path);

// The path without the extension of its file name ("a/b.txt" -> "a/b"; "a.d/b" unchanged).
std::string fileNameNoExt(const std::string& path);

}  // namespace kvt
