#include "storage/net_result_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "foundations/numtext.h"
#include "foundations/text_codec.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"
#include "foundations/gbk_text.h"
#include "storage/file_io.h"

namespace kvt {

namespace {

constexpr std::size_t kNameBytes = 24;
constexpr std::size_t kNameRecord = kNameBytes + 1;

void putInt(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xffu);
}

void putReal(std::string& out, double d) {
  std::uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xffu);
}

std::uint32_t getU32(std::string_view b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return u;
}

double getReal(std::string_view b, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  double d = 0;
  std::memcpy(&d, &u, 8);
  return d;
}

}  // namespace

std::string netFileName(std::string_view utf8Name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8Name.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8Next(utf8Name, pos);
    std::string one;
    if (c < 0x80) {
      one = std::string(1, static_cast<char>(c));
    } else {
      one = utf8ToGbk(utf8Name.substr(start, pos - start));
      // utf8ToGbk escapes a character outside GBK ("\U+XXXX"); a name keeps one "?" for it.
      if (one.empty() || one[0] == '\\' || one.size() > 2 || c == 0xFFFD) one = "?";
    }
    if (out.size() + one.size() > kNameBytes) break;
    out += one;
  }
  return out;
}

namespace {

// The checks of the point count, the coordinates and the scale.
bool netResultChecks(const std::vector<std::string>& names, double scale,
                     const std::vector<coor_2>& coords, std::string& error) {
  const std::size_t n = names.size();
  if (n > 0x7fffffffu) {
    error = "点数太多";
    return false;
  }
  // A number that is not finite never reaches the file: a reader would take it as data.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(coords[i].x) || !std::isfinite(coords[i].y)) {
      error = "点 " + names[i] + " 的坐标不是有限数，控制网数据没有保存";
      return false;
    }
  if (!std::isfinite(scale)) {
    error = "单位权中误差不是有限数，控制网数据没有保存";
    return false;
  }
  return true;
}

// The bytes up to the covariance.
void netResultHead(const std::vector<std::string>& names, const std::vector<coor_2>& coords,
                   std::string& bytes) {
  const std::size_t n = names.size();
  bytes.clear();
  bytes.reserve(8 + n * (kNameRecord + 16) + 4 * n * n * 8);
  putInt(bytes, static_cast<std::int32_t>(n));
  for (const std::string& name : names) {
    const std::string g = netFileName(name);
    char rec[kNameRecord] = {};
    rec[0] = static_cast<char>(g.size());
    std::memcpy(rec + 1, g.data(), g.size());
    bytes.append(rec, kNameRecord);
  }
  for (const coor_2& c : coords) {
    putReal(bytes, c.x);
    putReal(bytes, c.y);
  }
}

// The file's bytes written in one piece (no half-written result file stays behind).
bool writeNetBytes(const std::string& path, const std::string& bytes, std::string& error) {
  try {
    writeFileAtomic(path, bytes);
  } catch (const std::exception& e) {
    error = "不能写入文件 " + path + "（" + e.what() + "）";
    return false;
  }
  return true;
}

std::string nonFiniteCofactor(const std::vector<std::string>& names, std::size_t row) {
  return "点 " + names[row / 2] + " 的协因数不是有限数，控制网数据没有保存";
}

}  // namespace

bool netResultBytes(const std::vector<std::string>& names, double scale, const twoarray& cofactor,
                    const std::vector<coor_2>& coords, std::string& bytes, std::string& error) {
  const std::size_t n = names.size();
  if (coords.size() != n || cofactor.rows() != 2 * n || cofactor.cols() != 2 * n) {
    error = "点数与坐标或协方差阵的大小不符";
    return false;
  }
  if (!netResultChecks(names, scale, coords, error)) return false;
  for (std::size_t i = 0; i < 2 * n; ++i)
    for (std::size_t j = 0; j < 2 * n; ++j)
      if (!std::isfinite(cofactor[i][j] * scale)) {
        error = nonFiniteCofactor(names, i);
        return false;
      }
  netResultHead(names, coords, bytes);
  for (std::size_t i = 0; i < 2 * n; ++i)
    for (std::size_t j = 0; j < 2 * n; ++j) putReal(bytes, cofactor[i][j] * scale);
  putInt(bytes, 0);
  return true;
}

bool netResultBytes(const std::vector<std::string>& names, double scale,
                    const TnetCovColumn& column, const std::vector<coor_2>& coords,
                    std::string& bytes, std::string& error) {
  if (coords.size() != names.size()) {
    error = "点数与坐标或协方差阵的大小不符";
    return false;
  }
  if (!netResultChecks(names, scale, coords, error)) return false;
  netResultHead(names, coords, bytes);
  const std::size_t m = 2 * names.size(), at = bytes.size();
  // The file holds the matrix row by row: each column is spread over the rows' places.
  bytes.resize(at + m * m * 8);
  std::vector<double> col(m);
  for (std::size_t c = 0; c < m; ++c) {
    if (!column(c, col.data())) {
      bytes.clear();
      error = "协方差阵的第" + fmtNum(1, 0, static_cast<double>(c + 1)) +
              "列不能求得，控制网数据没有保存";
      return false;
    }
    for (std::size_t r = 0; r < m; ++r) {
      const double v = col[r] * scale;
      if (!std::isfinite(v)) {
        bytes.clear();
        error = nonFiniteCofactor(names, r);
        return false;
      }
      std::uint64_t u = 0;
      std::memcpy(&u, &v, 8);
      char* p = bytes.data() + at + (r * m + c) * 8;
      for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((u >> (8 * i)) & 0xffu);
    }
  }
  putInt(bytes, 0);
  return true;
}

bool saveNetData(const std::string& path, const std::vector<std::string>& names, double scale,
                 const twoarray& cofactor, const std::vector<coor_2>& coords, std::string& error) {
  std::string bytes;
  if (!netResultBytes(names, scale, cofactor, coords, bytes, error)) return false;
  return writeNetBytes(path, bytes, error);
}

bool saveNetData(const std::string& path, const std::vector<std::string>& names, double scale,
                 const TnetCovColumn& column, const std::vector<coor_2>& coords,
                 std::string& error) {
  std::string bytes;
  if (!netResultBytes(names, scale, column, coords, bytes, error)) return false;
  return writeNetBytes(path, bytes, error);
}

bool parseNetResult(std::string_view b, const std::string& file, TnetResultData& data,
                    TinputError& error) {
  auto fail = [&](const std::string& why) {
    error = TinputError(file, 0, std::string(kNetFileReadError) + why);
    return false;
  };
  const std::size_t size = b.size();
  if (size < 8) return fail("文件太短（" + fmtNum(1, 0, static_cast<double>(size)) + "字节）");
  const auto n32 = static_cast<std::int32_t>(getU32(b, 0));
  if (n32 < 0) return fail("点数为负数");
  const auto n = static_cast<std::uint64_t>(n32);
  // 4 + 25n + 16n + 32n² + 4 bytes; n is below 2³¹, so 32n² stays below 2⁶⁷: compare n with
  // the size first so the product cannot overflow.
  if (n > size / 32 + 1) return fail("点数与文件长度不符");
  // Bytes beyond the end mark are ignored, as readers of the format always have.
  const std::uint64_t expected = 8 + n * (kNameRecord + 16) + 32 * n * n;
  if (size < expected)
    return fail("点数" + fmtNum(1, 0, static_cast<double>(n)) + "与文件长度" +
                fmtNum(1, 0, static_cast<double>(size)) + "字节不符（应为" +
                fmtNum(1, 0, static_cast<double>(expected)) + "字节）");
  TnetResultData out;
  std::size_t at = 4;
  for (std::uint64_t i = 0; i < n; ++i, at += kNameRecord) {
    const auto len = static_cast<unsigned char>(b[at]);
    if (len > kNameBytes)
      return fail("第" + fmtNum(1, 0, static_cast<double>(i + 1)) + "个点名的长度" +
                  fmtNum(1, 0, len) + "超过24");
    const std::string_view raw = b.substr(at + 1, len);
    out.names.push_back(isValidUtf8(raw) ? std::string(raw) : gbkToUtf8(raw));
  }
  for (std::uint64_t i = 0; i < n; ++i, at += 16) {
    const coor_2 c{getReal(b, at), getReal(b, at + 8)};
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
      return fail("第" + fmtNum(1, 0, static_cast<double>(i + 1)) + "点的坐标不是有限数");
    if (!withinSurveyRange(c.x) || !withinSurveyRange(c.y))
      return fail("第" + fmtNum(1, 0, static_cast<double>(i + 1)) +
                  "点的坐标超出范围（绝对值大于 1000000000）");
    out.coords.push_back(c);
  }
  const std::size_t m = static_cast<std::size_t>(2 * n);
  out.Q = twoarray(m, m);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j, at += 8) {
      const double v = getReal(b, at);
      if (!std::isfinite(v)) return fail("协方差阵有不是有限数的元素");
      // Standard deviations beyond 10^6 m: no network has them, and the squares overflow
      // where the breakthrough estimate sums them.
      if (!withinSurveyRange(v, kMaxSurveySigma * kMaxSurveySigma))
        return fail("协方差阵有超出范围的元素（绝对值大于 1e12 m²）");
      out.Q[i][j] = v;
    }
  data = std::move(out);
  return true;
}

bool readNetResultFile(const std::string& path, TnetResultData& data, TinputError& error) {
  std::string bytes;
  try {
    bytes = readFileBytes(path, std::size_t{1} << 31);
  } catch (const std::exception& e) {
    error = TinputError(path, 0, std::string(kNetFileReadError) + e.what());
    return false;
  }
  return parseNetResult(bytes, path, data, error);
}

}  // namespace kvt
