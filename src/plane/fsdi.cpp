// FSDI field records: per set a face-left half-set and a face-right half-set (running
// backwards), optionally closing on the first target.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "plane/record_util.h"

namespace kvt {

using namespace rec;

TrecordError::TrecordError(int line, const std::string& text)
    : std::runtime_error(line > 0 ? "第" + lineText(line) + "行: " + text : text),
      error_(line, text) {}

std::string dmsText(double degrees, int decimals) {
  // Beyond a million turns the value is no angle a record can mean; it is written plainly.
  if (!std::isfinite(degrees) || std::abs(degrees) > 3.6e8) return fmtNum(24, 0, degrees);
  if (decimals < 4) decimals = 4;
  long long unit = 1;  // parts of a second
  for (int i = 4; i < decimals; ++i) unit *= 10;
  const long long total = std::llround(std::abs(degrees) * 3600.0 * static_cast<double>(unit));
  long long d = total / (3600 * unit);
  if (d == 360 && total % (3600 * unit) == 0) d = 0;  // a whole turn is north
  const long long rem = total % (3600 * unit);
  const long long m = rem / (60 * unit);
  const long long s = rem % (60 * unit);
  std::string mm = fmtNum(4, 0, static_cast<double>(m));
  if (mm.size() < 2) mm = "0" + mm;
  std::string ss = fmtNum(24, 0, static_cast<double>(s));
  const std::size_t width = static_cast<std::size_t>(decimals - 2);
  if (ss.size() < width) ss = std::string(width - ss.size(), '0') + ss;
  return (degrees < 0 && total != 0 ? "-" : "") + fmtNum(24, 0, static_cast<double>(d)) + "." + mm +
         ss;
}

std::string decodeFSDIField(std::string_view field) {
  if (field.size() % 2 != 0) throw std::invalid_argument("编码字段长度不是偶数");
  std::string out;
  for (std::size_t i = 0; i < field.size(); i += 2) {
    const char a = field[i], b = field[i + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
      throw std::invalid_argument("编码字段含有非数字字符");
    const int code = (a - '0') * 10 + (b - '0');
    if (code >= 29)
      out += fmtNum(4, 0, code - 29);
    else if (code == 27)
      out += '.';
    else
      out += "**";
  }
  return out;
}

namespace {

struct fsdiObs {
  std::string target;
  double dir = 0.0, zen = 0.0, slope = 0.0, add = 0.0;
};

fsdiObs readObs(const std::string& text, int line, bool encoded) {
  const TStrings f = splitStr(text, ",");
  if (f.size() < 4) throw TrecordError(line, "观测行字段不足（点名,方向,天顶距,斜距）");
  fsdiObs o;
  o.target = trim(f[0]);
  std::string v[3] = {f[1], f[2], f[3]};
  if (encoded) {
    for (auto& s : v) {
      try {
        s = decodeFSDIField(trim(s));
      } catch (const std::invalid_argument& e) {
        throw TrecordError(line, e.what() + std::string(":\"") + s + "\"");
      }
    }
  }
  o.dir = dms2deg(number(v[0], line, "方向值"));
  o.zen = dms2deg(number(v[1], line, "天顶距"));
  o.slope = number(v[2], line, "斜距");
  if (f.size() > 5) o.add = number(f[5], line, "距离加常数") / 1000.0;
  return o;
}

struct targetSet {
  double dir = 0.0, zen = 0.0, slope = 0.0, d = 0.0, dh = 0.0;
};

// The shape of a record: the station, the numbers of sets and directions, the START line, the
// lines of a half-set (one more when the half-sets close on the first target) and the form.
struct TfsdiLayout {
  bool encoded = false;
  std::string station;
  int sets = 0, n = 0;
  std::size_t start = 0, m = 0;
};

TfsdiLayout fsdiLayout(const TStrings& record) {
  if (record.empty()) throw TrecordError(0, "记录为空");
  TfsdiLayout l;
  const TStrings head = splitStr(record[0], ",");
  l.encoded = upper(trim(head.empty() ? "" : head[0])) == "FSDI";
  const std::size_t off = l.encoded ? 1 : 0;
  l.station = trim(field(head, off, 1, "测站名"));
  l.sets = integer(field(head, off + 1, 1, "测回数"), 1, "测回数");
  l.n = integer(field(head, off + 2, 1, "方向数"), 1, "方向数");
  if (l.sets < 1 || l.n < 1) throw TrecordError(1, "测回数和方向数必须大于0");
  const std::size_t size = record.size();
  if (static_cast<std::size_t>(l.sets) > size || static_cast<std::size_t>(l.n) > size)
    throw TrecordError(static_cast<int>(size), "记录行数少于头行所述的测回数和方向数");
  std::size_t start = 1;
  while (start < size && upper(splitStr(record[start], ",")[0]).find("START") == std::string::npos)
    ++start;
  if (start >= size) throw TrecordError(static_cast<int>(size), "没有START行");
  l.start = start;
  // Half-sets close on the first target when the target n positions on is the first again.
  const std::size_t first = start + 2, again = first + static_cast<std::size_t>(l.n);
  if (again >= size) throw TrecordError(static_cast<int>(size), "记录在第一测回中途结束");
  const bool closes =
      trim(splitStr(record[first], ",")[0]) == trim(splitStr(record[again], ",")[0]);
  l.m = static_cast<std::size_t>(l.n) + (closes ? 1 : 0);
  const std::size_t need = start + static_cast<std::size_t>(l.sets) * (1 + 2 * l.m);
  if (need >= size)
    throw TrecordError(static_cast<int>(size), "记录行数少于头行所述（" + lineText(l.sets) +
                                                   "测回，每半测回" +
                                                   lineText(static_cast<int>(l.m)) + "行）");
  return l;
}

// One set: per target the face mean of the direction (reduced to the first target), of the
// zenith angle, and the horizontal distance and height difference. The first set names the
// targets; a later one must follow its order.
std::vector<targetSet> fsdiSet(const TStrings& record, const TfsdiLayout& l, int set,
                               std::vector<std::string>& names) {
  const std::size_t m = l.m;
  const bool closes = m > static_cast<std::size_t>(l.n);
  const std::size_t base = l.start + 1 + static_cast<std::size_t>(set) * (1 + 2 * m);
  std::vector<targetSet> t(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t li = base + 1 + k;
    const fsdiObs o = readObs(record[li], static_cast<int>(li) + 1, l.encoded);
    if (set == 0)
      names[k] = o.target;
    else if (o.target != names[k])
      throw TrecordError(static_cast<int>(li) + 1,
                         "点名\"" + o.target + "\"与第一测回的\"" + names[k] + "\"不一致");
    t[k].dir = o.dir;
    t[k].zen = o.zen;
    t[k].slope = o.slope + o.add;
  }
  for (std::size_t j = 1; j <= m; ++j) {
    const std::size_t li = base + m + j;
    const fsdiObs o = readObs(record[li], static_cast<int>(li) + 1, l.encoded);
    if (o.target != names[m - j])
      throw TrecordError(static_cast<int>(li) + 1,
                         "盘右点名\"" + o.target + "\"与盘左的\"" + names[m - j] + "\"不一致");
    targetSet& x = t[m - j];
    double r = o.dir - 180.0;
    if (r < 0) r += 360.0;
    x.dir = directionMean(x.dir, r);
    x.zen = (x.zen + 360.0 - o.zen) / 2.0;
    const double s = (x.slope + o.slope) / 2.0;
    x.d = s * std::sin(rad(x.zen));
    x.dh = s * std::cos(rad(x.zen)) + x.d * x.d / (2.0 * kEarthRadius);
  }
  if (closes) {
    t[0].dir = directionMean(t[0].dir, t[m - 1].dir);
    t[0].d = (t[0].d + t[m - 1].d) / 2.0;
  }
  for (std::size_t k = 1; k < m; ++k) t[k].dir = norm360(t[k].dir - t[0].dir);
  t[0].dir = 0.0;
  return t;
}

}  // namespace

TStrings convertFSDI(const TStrings& record, bool withHeights) {
  const TfsdiLayout l = fsdiLayout(record);
  const int sets = l.sets;
  std::vector<std::string> names(l.m);
  std::vector<std::vector<targetSet>> bySet(static_cast<std::size_t>(sets));
  for (int set = 0; set < sets; ++set)
    bySet[static_cast<std::size_t>(set)] = fsdiSet(record, l, set, names);

  TStrings out{l.station};
  for (std::size_t k = 0; k < static_cast<std::size_t>(l.n); ++k) {
    // Mean over the sets about the first set's value, so that sets on either side of the
    // reference direction do not average to the opposite side.
    const double d1 = bySet[0][k].dir;
    double fold = 0.0, dist = 0.0, dh = 0.0;
    for (const auto& t : bySet) {
      fold += foldedDiff(d1, t[k].dir);
      dist += t[k].d;
      dh += t[k].dh;
    }
    const double ns = static_cast<double>(sets);
    const double d = dist / ns;
    out.push_back(names[k] + ",L," + dmsText(norm360(d1 + fold / ns), 6));
    out.push_back(names[k] + ",S," + f4(d));
    if (withHeights) out.push_back(names[k] + ",H," + f5(dh / ns) + "," + f4(d / 1000.0));
  }
  return out;
}

}  // namespace kvt
