// Whole-file reading and replacing, and temporary names created exclusively.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt {

// Errors of the storage layer; the message names the file (and the place in it).
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The whole file as bytes. StorageError naming the file when it cannot be read or is larger
// than `maxBytes`.
std::string readFileBytes(const std::string& path, std::size_t maxBytes = std::size_t{1} << 31);

// Creates a new empty file named prefix + a random number below 86400000 (+ "." + extension
// when one is given) in `folder`, or in the system's temporary folder when `folder` does not
// exist, and returns its path. The file is created exclusively: a name that exists already is
// never reused, another number is drawn instead (a bounded number of times). StorageError
// when no file can be created.
std::string createTempFile(const std::string& folder, std::string_view prefix,
                           std::string_view extension = {});

// Writes the bytes to a temporary file ("~" names) in the target's folder and renames it over
// `path`, so that a failure leaves the old file as it was. StorageError naming the file.
// Without removeLeftovers the folder is not searched for what cut-off saves left (see
// newSaveTempFile).
void writeFileReplacing(const std::string& path, std::string_view bytes,
                        bool removeLeftovers = true);

// Files that belong together (a project and its side files), written as one: every file goes to
// a temporary file beside it first, and only when all of them are written are they renamed over
// their targets, in the order given (the main file last). A failure before the renames leaves
// every old file as it was and removes the temporary files. StorageError naming the file.
void writeFilesReplacing(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kvt
