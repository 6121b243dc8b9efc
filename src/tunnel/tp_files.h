// The tunnel module's files besides the project: ".DES" design sections, ".DSG" chainage-range
// tables and ".SVY" measured sections in the table file form, and the module's ".JPG": a
// section picture followed by an ".SVY" table and that table's length as a 32-bit
// little-endian integer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "table/table.h"
#include "tunnel/survey_profile.h"

namespace kvt {

// The container bytes of a picture and a table.
std::string jpgContainer(std::string_view picture, const Table& table);
// The table appended to a module ".JPG" (bytes of the whole file). The length L at the end
// must satisfy 0 < L ≤ size − 4 and the bytes must read as a measured-section table; anything
// else throws StorageError "载入了错误格式的文件！" naming `source`. `target` is left as it was
// on failure.
void readJpgTable(std::string_view bytes, Table& target, const std::string& source);
// The picture part (the bytes before the table), under the same checks.
std::string jpgPicture(std::string_view bytes, const std::string& source);

// Files: the whole file is read with its size checked first.
void saveJpgFile(const std::string& path, std::string_view picture, const Table& table);
void loadJpgFile(const std::string& path, Table& target);

// ".SVY": the measured section table; the first row's `a` carries the section's continuous
// chainage (nothing for an empty section). Loading replaces the points only when the file
// reads as a measured-section table (StorageError naming the file otherwise).
void saveSvyFile(const std::string& path, const TsurveyPoints& points,
                 std::optional<double> chainage);
TsurveyPoints loadSvyFile(const std::string& path, std::optional<double>* chainage = nullptr);

// A file name for the picture of a section inside `folder`: the name made safe (path
// separators, "..", characters that file systems refuse and control characters replaced by
// "_"; an empty name becomes "独立断面"), ".jpg" added, and a running number "_2", "_3", …
// before the extension when a file of that name exists or is in `taken`. Returns the full path.
std::string pictureFileName(const std::string& folder, const std::string& name,
                            const std::vector<std::string>& taken = {});

}  // namespace kvt
