// The network result file: adjusted plane coordinates of a control network with their
// covariance matrix, written by the network windows ("保存控制网数据") and read by the
// breakthrough estimate.
//
// Layout, little-endian, no header:
//   n            4 bytes, signed integer, the number of points
//   names        n × 25 bytes: a length byte L (0..24), then L bytes of the name in GBK
//                (code page 936); the rest of the 25 bytes is 0. A longer name is cut to at
//                most 24 bytes, never inside a character.
//   coordinates  n × 16 bytes: x, y per point (IEEE 754 doubles, m)
//   covariance   (2n)·(2n) × 8 bytes: row by row, rows and columns x₁, y₁, x₂, y₂, … (m²)
//   end mark     4 bytes, the integer 0 (read but not checked)
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/input_error.h"
#include "foundations/matrix.h"
#include "foundations/survey_types.h"

namespace kvt {

// Shown when a network result file cannot be read.
inline constexpr const char* kNetFileReadError = "网形数据读取错误！";

struct TnetResultData {
  std::vector<std::string> names;  // UTF-8
  std::vector<coor_2> coords;      // m
  twoarray Q;                      // 2n × 2n, m²
};

// The name as it is stored: GBK bytes, at most 24, cut before a character that would not fit.
// A character GBK cannot hold becomes "?".
std::string netFileName(std::string_view utf8Name);

// The bytes of the file: every entry of `cofactor` multiplied by `scale`. Returns false with
// the reason in `error` when the sizes do not agree (names, coordinates, 2n × 2n matrix).
bool netResultBytes(const std::vector<std::string>& names, double scale, const twoarray& cofactor,
                    const std::vector<coor_2>& coords, std::string& bytes, std::string& error);

// Writes the file through a temporary file beside it, so that a failure leaves an old file as
// it was. False with the reason (naming the file) in `error`.
bool saveNetData(const std::string& path, const std::vector<std::string>& names, double scale,
                 const twoarray& cofactor, const std::vector<coor_2>& coords, std::string& error);

// The covariance given column by column instead of as a whole matrix (for a network whose
// matrix is never formed whole): column(c, out) fills out[0 … 2n − 1] with column c (rows x₁,
// y₁, x₂, …; asked for c = 0, 1, … in turn); false when it cannot be formed. The bytes are those
// of the same matrix given whole.
using TnetCovColumn = std::function<bool(std::size_t c, double* out)>;
bool netResultBytes(const std::vector<std::string>& names, double scale,
                    const TnetCovColumn& column, const std::vector<coor_2>& coords,
                    std::string& bytes, std::string& error);
bool saveNetData(const std::string& path, const std::vector<std::string>& names, double scale,
                 const TnetCovColumn& column, const std::vector<coor_2>& coords,
                 std::string& error);

// Reads the bytes of a file; `file` names it in the message. Every count is checked against
// the size before it is used; a name of invalid length, a file shorter than its count needs (bytes
// after the end mark are ignored), or a value that is not a finite number refuse the whole file:
// `data` is then left as it was and `error` holds kNetFileReadError with the reason. Names are
// taken as UTF-8 when they are valid UTF-8 (files of earlier versions), as GBK otherwise.
bool parseNetResult(std::string_view bytes, const std::string& file, TnetResultData& data,
                    TinputError& error);
bool readNetResultFile(const std::string& path, TnetResultData& data, TinputError& error);

}  // namespace kvt
