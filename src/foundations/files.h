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
// target left by a save that was cut off are removed first. Throws std::runtime_error naming
// the target when the file cannot be created.
std::string newSaveTempFile(const std::string& target);

// The path without the extension of its file name ("a/b.txt" -> "a/b"; "a.d/b" unchanged).
std::string fileNameNoExt(const std::string& path);

}  // namespace kvt
