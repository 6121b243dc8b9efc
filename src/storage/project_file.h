// The project container file: parts back to back, each followed by its length.
//
//   offset 0        part 1 (L1 bytes)
//   L1              L1 as a 4-byte little-endian integer
//   L1 + 4          part 2 (L2 bytes), then L2, part 3, L3 ...
//   end - 4         the length of the last part
//
// A project of n parts is therefore exactly the sum of the part lengths plus 4n bytes long.
// Table parts hold one table each in the persisted table form (table_xml.h); text parts hold
// lines as UTF-8 text, each line ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_io.h"
#include "table/table.h"

namespace kvt {

struct ProjectError : StorageError {
  using StorageError::StorageError;
};

// Appends a part and its length to container bytes. With firstAppend, the current bytes (part
// 1, not yet framed) first get their own length. ProjectError when a length exceeds 4 GiB - 1.
void appendPart(std::string& project, std::string_view part, bool firstAppend);

// The container of the parts, in order (also for a single part, which gets its length too).
std::string joinParts(const std::vector<std::string>& parts);

struct PartSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The most empty parts a container may hold; a container of nothing but empty parts is refused
// too (zero bytes read as a long chain of them).
inline constexpr std::size_t kMaxEmptyParts = 64;
// The most parts a container may hold; a module's project has a few dozen at most.
inline constexpr std::size_t kMaxParts = 10000;

// The parts of container bytes in file order, found from the length trailers backwards.
// Every length is checked against the bytes before it: a truncated or damaged container gives
// ProjectError naming `source` and the offset of the bad trailer, never a wild read; so does a
// container of empty parts only, with more than kMaxEmptyParts of them or with more than
// kMaxParts parts.
std::vector<PartSpan> splitProject(std::string_view bytes, const std::string& source);
std::vector<std::string> splitProjectParts(std::string_view bytes, const std::string& source);

// A text part: every line followed by CR LF. Reading decodes UTF-8 (GBK where the bytes are
// not UTF-8) and splits at any line end.
std::string textPart(const std::vector<std::string>& lines);
std::vector<std::string> linesFromPart(std::string_view part);

// One piece of a module's project, in file order: a table or the lines of a text.
struct ProjectPiece {
  Table* table = nullptr;
  std::vector<std::string>* lines = nullptr;
};

// The container bytes of the pieces, as saveProject writes them; ProjectError naming `path`
// and the part when a part cannot be saved (a number that is not finite, a real number beyond
// kMaxProjectValue, ...).
std::string projectBytes(const std::string& path, const std::vector<ProjectPiece>& pieces);
// Builds the whole container in memory and then replaces the file through a temporary file in
// the same folder, so a failure leaves the old project untouched. Tables are saved with all
// their rows, whatever their filters. ProjectError (or XmlError) naming the file.
void saveProject(const std::string& path, const std::vector<ProjectPiece>& pieces);

// The largest magnitude a real number of a project's table may have. Tables hold results as
// well as measurements (a relative accuracy 1/K of exact data reaches 1e17), so the bound is
// not a survey's but the computations': squared or multiplied together, such numbers stay
// finite.
inline constexpr double kMaxProjectValue = 1e100;

// Reads and splits the file in memory and loads every part into a fresh table or text; only
// when all parts have loaded are the pieces' contents replaced. A file with fewer parts than
// pieces (an older layout) leaves the remaining tables and texts empty; further parts are not
// read. A table part must hold the table of its slot (dataset names compared without regard
// to letter case): a misordered or foreign file is refused, and so is a real number beyond
// kMaxProjectValue (named by table, row and field). On any error nothing is changed and
// ProjectError names the file and the part.
// Returns the number of parts in the file.
int openProject(const std::string& path, const std::vector<ProjectPiece>& pieces);

}  // namespace kvt
