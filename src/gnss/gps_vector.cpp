/*
 * Reads baseline reports of four kinds (Pinnacle, LGO, TGO, CosaGPS) and turns each baseline into
 * one comma-separated baseline line: start, end, dx, dy, dz, the covariance entries xx, yy, zz,
 * xy, xz, yz, session, status and optionally a start position. extractReports runs the chosen
 * reader over each file and gathers lines, messages and errors in one TextractResult, and
 * saveVctFile writes the lines beside the report. readVectorLine and readVectorLines parse such
 * lines back into tvectordata. antennaCorrect uses them with antenna height lists and an antenna
 * library to rewrite the components, and vct2d and BLHvct reduce a baseline to grid or geodetic
 * differences with propagated covariance. Every number read goes through num, which refuses text
 * and values outside withinSurveyRange alike.
 */
#include "gnss/gps_vector.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "adjust/point_names.h"
#include "foundations/angles.h"
#include "foundations/numtext.h"
#include "foundations/text_file.h"
#include "foundations/utf8.h"

namespace kvt {

namespace {

// The decimals a number is printed with ("0.00000784" 8, "7.84E-06" 8, "12" 0).
int printedDecimals(std::string_view text) {
  // Trims the text, splits it at the first e or E, counts the digits after the dot of the
  // mantissa, then subtracts the exponent. For example, "7.84E-06" has mantissa "7.84" with 2
  // decimals, and the exponent −6 makes 2 − (−6) = 8.
  const std::string t = trim(text);
  const std::size_t e = t.find_first_of("eE");
  const std::string mantissa = t.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  if (e != std::string::npos) decimals -= txtToInt(t.substr(e + 1));
  // A positive exponent can push the count below zero: "1.5E3" gives 1 − 3 = −2, which is clamped
  // to 0.
  return std::max(decimals, 0);
}

// m0² · q · factor at the decimals its printed factors carry (2·d(m0) + d(q), less the powers
// of ten of the unit factor): the product keeps the digits of its source instead of the noise
// of binary multiplication (0.0784, not 0.07839999994).
double sourceProduct(std::string_view m0Text, double m0, std::string_view qText, double q,
                     double factor) {
  const double v = m0 * m0 * q * factor;
  const double tens = std::log10(factor);
  // Rounding applies only when the factor is a positive exact power of ten, within 1e-12 in its
  // logarithm. Any other factor, or a zero or negative one, returns the raw product.
  if (!(factor > 0) || std::abs(tens - std::round(tens)) > 1e-12) return v;
  // For example, m0 "0.1" (1 decimal) and q "7.84" (2 decimals) with factor 1 give 2·1 + 2 − 0 = 4
  // decimals, so the result is 0.0784. A factor of 1e-6 adds 6 decimals and a factor of 1000
  // removes 3.
  const int decimals =
      2 * printedDecimals(m0Text) + printedDecimals(qText) - static_cast<int>(std::round(tens));
  // Beyond what a double holds of a survey's covariance, rounding would add nothing.
  if (decimals > 15) return v;
  return roundTo(std::max(decimals, 0), v);
}

// Trims the text and refuses it when empty. `out` is written only on success, so on any refusal
// the caller's value stays as it was.
bool num(std::string_view text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  double v = 0;
  // Components, positions and covariances beyond any survey are refused like text: their
  // squares and sums overflow in every later computation.
  if (!tryTxtToFloat(t, v) || !withinSurveyRange(v)) return false;
  out = v;
  return true;
}

// An index past the end gives an empty field, which num then refuses. This lets the Pinnacle
// checks stay one chain of conditions without bounds tests.
std::string field(const TStrings& f, std::size_t i) { return i < f.size() ? trim(f[i]) : ""; }

// Splits on blanks, then splits each piece on tabs, and drops the empty pieces, so runs of blanks
// or tabs yield no empty fields. For example, "A  B\tC" gives A, B, C.
TStrings blankFields(std::string_view line) {
  TStrings f = splitStr(trim(line), " ");
  // Tabs count as blanks too.
  TStrings out;
  for (const std::string& s : f)
    for (const std::string& t : splitStr(s, "\t"))
      if (!t.empty()) out.push_back(t);
  return out;
}

// Both names are trimmed before samePointName sees them, so padding from the file never breaks a
// match.
bool sameName(std::string_view a, std::string_view b) { return samePointName(trim(a), trim(b)); }

// A field that can go into a comma-separated line: no comma (nor a line break) inside.
bool fitsLine(std::string_view f) { return f.find_first_of(",\r\n") == std::string_view::npos; }
constexpr const char* kCommaInField = "名称或字段中含有逗号，不能写成基线行，跳过";

// Degrees of a latitude or longitude text: d.m.s.fraction, D°M'S", or a packed d.mmss number,
// optionally with a hemisphere letter before or after it.
bool readLatLon(std::string text, double& dms) {
  text = trim(text);
  double sign = 1.0;
  auto strip = [&](bool front) {
    if (text.empty()) return;
    const char c = front ? text.front() : text.back();
    const char u = asciiUpper(c);
    if (u == 'N' || u == 'S' || u == 'E' || u == 'W') {
      if (u == 'S' || u == 'W') sign = -sign;
      if (front)
        text.erase(0, 1);
      else
        text.pop_back();
      text = trim(text);
    }
  };
  strip(true);
  strip(false);
  // A text that held only a hemisphere letter is refused. So is a non-finite result or any
  // exception from txt2dms.
  if (text.empty()) return false;
  try {
    const double v = txt2dms(text);
    if (!std::isfinite(v)) return false;
    dms = sign * v;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// Builds the symmetric 3×3 covariance in x, y, z order from the six stored entries; each
// off-diagonal entry appears twice.
twoarray tvectordata::cov() const {
  return twoarray{{dxx, dxy, dxz}, {dxy, dyy, dyz}, {dxz, dyz, dzz}};
}

// Splits the line on commas, trims each field and drops trailing empty fields before counting. A
// line ending in ",,," therefore counts only up to its last filled field, and `fields` records
// that count.
bool readVectorLine(std::string_view line, tvectordata& v, std::string& problem) {
  TStrings f = splitStr(line, ",");
  for (auto& s : f) s = trim(s);
  while (!f.empty() && f.back().empty()) f.pop_back();
  // Resets v first, so nothing from a previous line survives a failed read or a missing position.
  v = tvectordata{};
  v.fields = static_cast<int>(f.size());
  if (f.size() < 11) {
    problem = "基线行应至少有11个字段（起点,终点,dx,dy,dz,dxx,dyy,dzz,dxy,dxz,dyz）";
    return false;
  }
  v.this_ = f[0];
  v.that = f[1];
  if (v.this_.empty() || v.that.empty()) {
    problem = "基线的起点或终点名为空";
    return false;
  }
  double* vals[9] = {&v.dx, &v.dy, &v.dz, &v.dxx, &v.dyy, &v.dzz, &v.dxy, &v.dxz, &v.dyz};
  // Fields are numbered from 1 in the message, so a bad dx at f[2] is reported as field 3.
  for (int k = 0; k < 9; ++k)
    if (!num(f[2 + k], *vals[k])) {
      problem = "第" + fmtNum(1, 0, 3 + k) + "个字段不是有效的数：" + f[2 + k];
      return false;
    }
  v.session = field(f, 11);
  v.status = field(f, 12);
  // The start position is read only when all of fields 14 to 16 are filled. If any one is empty,
  // hasPosition stays false without an error. If all are filled but one is not a number, the whole
  // line is refused.
  if (f.size() >= 16 && !f[13].empty() && !f[14].empty() && !f[15].empty()) {
    if (!num(f[13], v.x) || !num(f[14], v.y) || !num(f[15], v.z)) {
      problem = "起点位置（第14至16个字段）不是有效的数";
      return false;
    }
    v.hasPosition = true;
  }
  return true;
}

bool positionIsGeodetic(const tvectordata& v) {
  // Tells the two forms of start position apart by the vector norm alone. Latitude and longitude
  // in d.mmss with a height give a norm of a few hundred at most. Geocentric XYZ gives a norm near
  // the earth's radius, about 6.4e6 m.
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < kGeodeticNormLimit;
}

namespace {
// d.mmss -> radians with all the digits of the double (the packed text readers stop at 9 or 10
// decimals, 0.3 mm on the ground).
double packedToRad(double x) {
  // Unpacks d.mmss arithmetically. For example, 30.3015 gives d = 30, r = 30.15, m = 30 and s =
  // 15, so 30 + 30/60 + 15/3600 = 30.504167°. The 1e-9 nudge keeps an r like 29.9999999999 from
  // losing a minute. The max clamps the tiny negative seconds that nudge can leave.
  const double a = std::abs(x);
  double d = std::trunc(a);
  const double r = (a - d) * 100.0;
  double m = std::trunc(r + 1e-9);
  const double s = std::max(0.0, (r - m) * 100.0);
  return (x < 0 ? -1.0 : 1.0) * (d + m / 60.0 + s / 3600.0) * kPi / 180.0;
}
}  // namespace

coor_3 startXYZ(const tvectordata& v, const TEllipse& e) {
  // A geodetic start goes through the ellipsoid in radians with its height. A geocentric one is
  // returned as stored.
  if (positionIsGeodetic(v)) return e.BLH2XYZ({packedToRad(v.x), packedToRad(v.y), v.z});
  return {v.x, v.y, v.z};
}

// Prints with about 10 significant digits, and never fewer than 9 or more than 20 decimals. For
// example, 7.84e-6 has magnitude −6 and gets 15 decimals, 0.5 gets 10, and 12 stays at 9. Zero and
// non-finite values get 9.
std::string covText(double v) {
  int decimals = 9;
  if (v != 0.0 && std::isfinite(v)) {
    const int mag = static_cast<int>(std::floor(std::log10(std::abs(v))));
    decimals = std::clamp(9 - mag, 9, 20);  // 10 significant digits
  }
  return fmtNum(1, decimals, v);
}

std::string dmsText9(double rad) { return fmtNum(1, 9, rad2dms(rad)); }

// Blank lines are skipped without a message. Each refused line is reported with its 1-based number
// in `lines` and left out of the result.
std::vector<tvectordata> readVectorLines(const TStrings& lines, TinputErrors& errors) {
  std::vector<tvectordata> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    tvectordata v;
    std::string problem;
    if (readVectorLine(lines[i], v, problem))
      out.push_back(v);
    else
      errors.push_back({static_cast<int>(i + 1), problem + "，此行跳过"});
  }
  return out;
}

std::string fullVectorLine(const std::string& line) {
  std::string out = line;
  // Appends commas until the comma-split count reaches kVectorLineFields. A line that already has
  // that many fields or more comes back unchanged.
  for (std::size_t k = splitStr(line, ",").size(); k < kVectorLineFields; ++k) out += ',';
  return out;
}

// Writes the fields in the order readVectorLine expects them. Components get 4 decimals and
// covariances go through covText. A geodetic start gets 9 decimals of d.mmss (packedToRad reads
// all of them) and a 4-decimal height, and an XYZ start gets 4 decimals on each axis.
std::string vectorLineText(const tvectordata& v) {
  std::string s = v.this_ + "," + v.that + "," + fmtNum(1, 4, v.dx) + "," + fmtNum(1, 4, v.dy) +
                  "," + fmtNum(1, 4, v.dz);
  for (double c : {v.dxx, v.dyy, v.dzz, v.dxy, v.dxz, v.dyz}) s += "," + covText(c);
  s += "," + v.session + "," + v.status;
  if (v.hasPosition) {
    if (positionIsGeodetic(v))
      s += "," + fmtNum(1, 9, v.x) + "," + fmtNum(1, 9, v.y) + "," + fmtNum(1, 4, v.z);
    else
      s += "," + fmtNum(1, 4, v.x) + "," + fmtNum(1, 4, v.y) + "," + fmtNum(1, 4, v.z);
  }
  return s;
}

std::string defaultSessionOf(const std::string& fileName) {
  // Drops the directory and the extension, but only an extension after the first character, so
  // ".vct" stays whole. It then keeps the last five characters, counted by utf8Next so a
  // multi-byte character is never cut. For example, "D:/rep/net_0412.txt" gives "_0412".
  std::string base = fileName;
  const std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < base.size();) {
    starts.push_back(pos);
    utf8Next(base, pos);
  }
  if (starts.size() <= 5) return base;
  return base.substr(starts[starts.size() - 5]);
}

// ---------------------------------------------------------------- Pinnacle

void readPinnacle(const std::string& fileName, const TStrings& lines, const TpinnacleParam& p,
                  const TsessionPrompt& prompt, TextractResult& out) {
  // The session is asked once per file. Without a prompt the default from the file name is used,
  // and every baseline of the file shares it.
  const std::string def = defaultSessionOf(fileName);
  const std::string session = prompt ? prompt("输入时段号:" + fileName, def) : def;
  const std::size_t n = lines.size();
  std::size_t cur = 0;
  int count = 0;
  bool firstBlock = true;
  // A block is 12 lines starting at cur + 1, and the loop runs only while all 12 are present, so a
  // truncated last block is ignored without a message.
  while (cur + 12 < n) {
    const std::size_t at = lines[cur].find("PROCESSED VECTORS");
    // A marker found at column 0 is an ordinary block header. Found further right, it stops the
    // whole file and sets `stopped`.
    if (at != std::string::npos && at > 0) {
      out.stopped = true;
      out.errors.push_back({fileName, static_cast<int>(cur + 1),
                            "“PROCESSED VECTORS”不在行首，此文件的提取到此为止"});
      break;
    }
    // From the second block on, a program header on the next line means one extra header line,
    // which is skipped before the block is laid out.
    if (!firstBlock && lines[cur + 1].find("Program: PINNACLE,") != std::string::npos) {
      ++cur;
      if (cur + 12 >= n) break;
    }
    firstBlock = false;
    const std::size_t b = cur + 1;  // block line 1
    // L(k) is block line k counted from 1, at index b + k − 1. cur moves past the block before it
    // is parsed, so a skipped block never stalls the loop.
    auto L = [&](int k) -> const std::string& {
      return lines[b + static_cast<std::size_t>(k) - 1];
    };
    cur += 12;

    const TStrings l2 = blankFields(L(2)), l3 = blankFields(L(3));
    const TStrings l10 = blankFields(L(10)), l11 = blankFields(L(11)), l12 = blankFields(L(12));
    tvectordata v;
    double sx = 0, sy = 0, sz = 0, rxy = 0, rxz = 0, ryz = 0, S = 0;
    double lat = 0, lon = 0;
    const bool ok = l2.size() >= 4 && !l3.empty() && readLatLon(l2[1], lat) &&
                    readLatLon(l2[2], lon) && num(l2[3], v.z) && num(field(l10, 1), v.dx) &&
                    num(field(l10, 2), sx) && num(field(l11, 1), v.dy) && num(field(l11, 2), rxy) &&
                    num(field(l11, 3), sy) && num(field(l11, 5), S) && num(field(l12, 1), v.dz) &&
                    num(field(l12, 2), rxz) && num(field(l12, 3), ryz) && num(field(l12, 4), sz);
    if (!ok) {
      out.errors.push_back({fileName, static_cast<int>(b + 1),
                            "基线块的数不能读出，跳过此基线块（第" + fmtNum(1, 0, b + 1) + "至" +
                                fmtNum(1, 0, b + 12) + "行）",
                            inputSeverity::warning});
      continue;
    }
    v.this_ = l2[0];
    v.that = l3[0];
    if (!fitsLine(v.this_) || !fitsLine(v.that) || !fitsLine(session)) {
      out.errors.push_back({fileName, static_cast<int>(b + 1),
                            std::string("基线块的点") + kCommaInField, inputSeverity::warning});
      continue;
    }
    v.x = lat;
    v.y = lon;
    v.hasPosition = true;
    // Variances are the squared standard deviations scaled by 1e-6 and the unit factor; for
    // example, 3 gives 9e-6 before the factor. Off-diagonals are r·σa·σb from the scaled
    // variances, so the matrix keeps the report's correlations.
    v.dxx = sx * sx / 1e6 * p.unitFactor;
    v.dyy = sy * sy / 1e6 * p.unitFactor;
    v.dzz = sz * sz / 1e6 * p.unitFactor;
    v.dxy = std::sqrt(v.dxx * v.dyy) * rxy;
    v.dxz = std::sqrt(v.dxx * v.dzz) * rxz;
    v.dyz = std::sqrt(v.dyy * v.dzz) * ryz;
    v.session = session;
    v.status = "3";

    // The quality checks only add to a message: a flagged baseline is still extracted. Each check
    // runs only when its option is set and its number can be read.
    std::string letters;
    if (p.fixedOnly && upperAscii(L(5)).find("PARTIAL") != std::string::npos)
      letters += ",仅部分解";
    double rdop = 0, ratio = 0, sd = 0;
    if (p.rdopCheck && num(field(splitStr(L(8), ":"), 2), rdop) && rdop > p.rdopLimit)
      letters += ",Rdop超限";
    if (p.ratioCheck && num(field(splitStr(L(9), ":"), 1), ratio) && ratio < p.ratioLimit)
      letters += ",ratio超限";
    if (p.sdCheck && num(field(blankFields(L(7)), 5), sd) &&
        !(sd / 1000.0 < p.a / 1000.0 + p.b * S / 1e6))
      letters = ",MS超限";
    // substr(1) drops the comma that leads the first flag.
    if (!letters.empty()) out.messages.push_back(fileName + ":数据超标：" + letters.substr(1));
    out.lines.push_back(vectorLineText(v));
    ++count;
  }
  out.messages.push_back(fileName + ":共提取到" + fmtNum(1, 0, count) + "条基线。");
}

// ---------------------------------------------------------------- LGO

void readLGO(const std::string& fileName, const TStrings& lines, const TlgoParam& p,
             const TsessionPrompt& prompt, TextractResult& out) {
  std::string session;
  // Without fileSession the session stays empty and no prompt is shown.
  if (p.fileSession) {
    const std::string def = defaultSessionOf(fileName);
    session = prompt ? prompt("输入时段号:" + fileName, def) : def;
  }
  const TEllipse wgs;
  int count = 0;
  // An LGO baseline is three consecutive lines starting "@+", "@-" and "@=". They carry the start
  // name and XYZ, the end name and components, and m0 with six cofactors. Any other line advances
  // the scan by one.
  auto starts = [](const std::string& l, const char* m) { return l.rfind(m, 0) == 0; };
  for (std::size_t i = 0; i + 2 < lines.size();) {
    if (!(starts(lines[i], "@+") && starts(lines[i + 1], "@-") && starts(lines[i + 2], "@="))) {
      ++i;
      continue;
    }
    const TStrings a = blankFields(lines[i].substr(2));
    const TStrings b = blankFields(lines[i + 1].substr(2));
    const TStrings c = blankFields(lines[i + 2].substr(2));
    tvectordata v;
    coor_3 X;
    double m0 = 0, q[6] = {};
    bool ok = a.size() >= 4 && b.size() >= 4 && c.size() >= 7 && num(a[1], X.x) && num(a[2], X.y) &&
              num(a[3], X.z) && num(b[1], v.dx) && num(b[2], v.dy) && num(b[3], v.dz) &&
              num(c[0], m0);
    // The cofactor fields are read only while the chain before them held, so a short or bad "@="
    // line stops at its first failure.
    for (int k = 0; ok && k < 6; ++k) ok = num(c[1 + static_cast<std::size_t>(k)], q[k]);
    if (!ok) {
      out.errors.push_back({fileName, static_cast<int>(i + 1), "LGO基线的数不能读出，跳过此基线",
                            inputSeverity::warning});
      // A refused triple is skipped whole, so its "@-" and "@=" lines are never retried as a new
      // start.
      i += 3;
      continue;
    }
    v.this_ = a[0];
    v.that = b[0];
    if (!fitsLine(v.this_) || !fitsLine(v.that) || !fitsLine(session)) {
      out.errors.push_back({fileName, static_cast<int>(i + 1),
                            std::string("LGO基线的点") + kCommaInField, inputSeverity::warning});
      i += 3;
      continue;
    }
    // cofactors in the order qxx, qxy, qxz, qyy, qyz, qzz
    auto cov = [&](int k) {
      // Each covariance is m0²·q·unitFactor at the decimals of the printed m0 and q, through
      // sourceProduct.
      return sourceProduct(c[0], m0, c[1 + static_cast<std::size_t>(k)], q[k], p.unitFactor);
    };
    v.dxx = cov(0);
    v.dxy = cov(1);
    v.dxz = cov(2);
    v.dyy = cov(3);
    v.dyz = cov(4);
    v.dzz = cov(5);
    // The geocentric start is stored as geodetic d.mmss with a height on the default ellipsoid.
    // The written line therefore always takes the geodetic position form.
    const coor_3 B = wgs.XYZ2BLH(X);
    v.x = rad2dms(B.x);
    v.y = rad2dms(B.y);
    v.z = B.z;
    v.hasPosition = true;
    v.session = session;
    v.status = "3";
    out.lines.push_back(vectorLineText(v));
    ++count;
    i += 3;
  }
  out.messages.push_back(fileName + ":共提取到" + fmtNum(1, 0, count) + "条基线。");
}

// ---------------------------------------------------------------- TGO

namespace {

// The separator of a TGO file from its "Separator=" line, `i` left on the line after it:
// "SPACE" or blanks give a blank (runs of blanks count as one), a tab a tab, else the first
// character. Nothing (the error in `out`) without the line or a separator on it.
std::optional<std::string> tgoSeparator(const std::string& fileName, const TStrings& lines,
                                        std::size_t& i, TextractResult& out) {
  std::string sep;
  bool haveSep = false;
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("Separator=", 0) == 0) {
      sep = lines[i].substr(10);  // blanks and tabs are separators too: not trimmed
      haveSep = true;
      ++i;
      break;
    }
  }
  if (!haveSep) {
    out.errors.push_back({fileName, 0, "没有找到“Separator=”行，不是TGO基线文件"});
    return std::nullopt;
  }
  if (upperAscii(trim(sep)) == "SPACE" ||
      (!sep.empty() && trim(sep).empty() && sep.find('\t') == std::string::npos))
    return " ";
  // Blanks that include a tab mean tab-separated. Anything else uses the first character that is
  // not a blank.
  if (trim(sep).empty() && sep.find('\t') != std::string::npos) return "\t";
  if (!trim(sep).empty()) return trim(sep).substr(0, 1);
  out.errors.push_back({fileName, static_cast<int>(i), "“Separator=”后没有给出分隔符"});
  return std::nullopt;
}

// The baseline line of the fields `f` of a TGO vector line (line number lineNo): start, end,
// components and the covariance in the order of the line, the session when asked for. Nothing
// (a warning in `out`) when its numbers cannot be read or a field would break the line.
std::optional<std::string> tgoBaselineLine(const std::string& fileName, const TStrings& f,
                                           int lineNo, const TGOGPSVctParam& p,
                                           TextractResult& out) {
  double d[3], c[6];
  // f[0] and f[1] are not used. The caller guarantees at least 13 fields, so indexes up to f[12]
  // are in range.
  bool ok = !f[2].empty() && !f[3].empty();
  for (int k = 0; ok && k < 3; ++k) ok = num(f[4 + static_cast<std::size_t>(k)], d[k]);
  for (int k = 0; ok && k < 6; ++k) ok = num(f[7 + static_cast<std::size_t>(k)], c[k]);
  if (!ok) {
    out.errors.push_back(
        {fileName, lineNo, "TGO基线行的数不能读出，跳过此行", inputSeverity::warning});
    return std::nullopt;
  }
  bool fits = true;
  for (std::size_t k = 2; k < 13; ++k) fits = fits && fitsLine(f[k]);
  if (!fits) {
    out.errors.push_back(
        {fileName, lineNo, std::string("TGO基线行的") + kCommaInField, inputSeverity::warning});
    return std::nullopt;
  }
  auto cv = [&](int k) {
    // With a unit factor of 1 the covariance text is copied as printed, with no rounding through a
    // double. Otherwise the value is scaled and reprinted by covText.
    return p.DxyzUnit == 1.0 ? f[7 + static_cast<std::size_t>(k)] : covText(c[k] * p.DxyzUnit);
  };
  // report order cxx, cxy, cxz, cyy, cyz, czz; line order xx, yy, zz, xy, xz, yz
  std::string s = f[2] + "," + f[3] + "," + f[4] + "," + f[5] + "," + f[6] + "," + cv(0) + "," +
                  cv(3) + "," + cv(5) + "," + cv(1) + "," + cv(2) + "," + cv(4);
  if (!p.vctSession) return s;
  // The session label joins the first word of field 22 with the first two words of field 23. A
  // label that holds a comma is written as an empty session, and the baseline is still kept.
  if (f.size() >= 23) {
    const TStrings w22 = blankFields(f[21]), w23 = blankFields(f[22]);
    const std::string label = field(w22, 0) + field(w23, 0) + field(w23, 1);
    return s + "," + (fitsLine(label) ? label : std::string());
  }
  out.errors.push_back({fileName, lineNo, "TGO基线行少于23个字段，不能生成时段号，时段留空",
                        inputSeverity::warning});
  return s + ",";
}

}  // namespace

void readTGO(const std::string& fileName, const TStrings& lines, const TGOGPSVctParam& p,
             TextractResult& out) {
  std::size_t i = 0;
  // `i` comes back on the line after "Separator=", and the search for the vector mark starts
  // there.
  const std::optional<std::string> sep = tgoSeparator(fileName, lines, i, out);
  if (!sep) return;
  bool inVectors = false;
  for (; i < lines.size(); ++i)
    if (trim(lines[i]) == trim(p.vectormarkLineStr)) {
      inVectors = true;
      ++i;
      break;
    }
  if (!inVectors) {
    out.errors.push_back({fileName, 0, "没有找到基线数据开始行“" + p.vectormarkLineStr + "”"});
    return;
  }
  int count = 0;
  for (; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    // For a blank separator the line is trimmed first, so leading or trailing blanks add no empty
    // fields.
    TStrings f = splitStr(*sep == " " ? trim(lines[i]) : lines[i], *sep);
    // The first non-blank line with fewer than 13 fields ends the vector section, and nothing
    // after it is read.
    if (f.size() < 13) break;
    for (auto& s : f) s = trim(s);
    const std::optional<std::string> line =
        tgoBaselineLine(fileName, f, static_cast<int>(i + 1), p, out);
    if (!line) continue;
    out.lines.push_back(*line);
    ++count;
  }
  out.messages.push_back(fileName + ":共提取到" + fmtNum(1, 0, count) + "条基线。");
}

// ---------------------------------------------------------------- CosaGPS

void readCosa(const std::string& fileName, const TStrings& lines, const TcosaParam& p,
              int& sessionCounter, TextractResult& out) {
  int count = 0;
  std::string session;
  int lineNo = 0;
  for (const std::string& line : lines) {
    ++lineNo;
    if (trim(line).empty()) continue;
    const TStrings f = blankFields(line);
    // A baseline line starts with the flag "0" or "1" and has more than 10 fields. Any other line
    // starts a new session "s<n>". The counter is shared by all files of one extraction, so
    // session names do not repeat across files.
    const bool flag = !f.empty() && (f[0] == "0" || f[0] == "1");
    if (f.size() <= 10 || !flag) {
      session = "s" + fmtNum(1, 0, ++sessionCounter);
      continue;
    }
    // A flagged line of exactly 11 fields is skipped without a message.
    if (f.size() <= 11) continue;
    if (p.independentOnly && f[0] != "0") continue;
    if (!std::all_of(f.begin(), f.end(), [](const std::string& x) { return fitsLine(x); })) {
      out.errors.push_back({fileName, lineNo, std::string("CosaGPS基线行的") + kCommaInField,
                            inputSeverity::warning});
      continue;
    }
    // Components and covariances (fields 4 … 12) must be finite numbers: they pass into the
    // baseline line as text and every later reader of that line takes them as numbers.
    double v = 0.0;
    // Indices 3 to 11 are the components and covariances. Only their validity is checked: the
    // written line keeps the original text of every field.
    if (!std::all_of(f.begin() + 3, f.begin() + 12,
                     [&v](const std::string& x) { return num(x, v); })) {
      out.errors.push_back({fileName, lineNo, "CosaGPS基线行的分量或协方差不是有效数字，跳过",
                            inputSeverity::warning});
      continue;
    }
    // Joining from index 1 drops the flag field. Baselines before the first header line get an
    // empty session.
    std::string s = joinStr(f, ",", 1);
    if (p.autoSession) s += "," + session;
    out.lines.push_back(s);
    ++count;
  }
  out.messages.push_back(fileName + ":共提取到" + fmtNum(1, 0, count) + "条基线。");
}

void extractReports(TreportKind kind, const std::vector<std::string>& paths, const TextractParam& p,
                    TextractResult& out, const TlineReader& read) {
  int cosaCounter = 0;
  for (std::size_t n = 0; n < paths.size(); ++n) {
    const std::string& path = paths[n];
    // The progress callback gets the fraction of files done before each file is read. A false
    // return leaves the remaining files unread and names the first of them.
    if (p.progress &&
        !p.progress(static_cast<double>(n) / static_cast<double>(paths.size()), path)) {
      out.stopped = true;
      out.messages.push_back("提取已中止，未读取：" + path);
      break;
    }
    TStrings lines;
    try {
      // A supplied reader replaces readTextLines, and an exception from either counts as an
      // unreadable file and moves on to the next one.
      lines = read ? read(path) : readTextLines(path);
    } catch (const std::exception& e) {
      out.errors.push_back({path, 0, std::string("文件不存在或不能读取（") + e.what() + "）"});
      continue;
    }
    // The counts taken before the reader runs let the check below look only at this file's lines
    // and errors.
    const std::size_t linesBefore = out.lines.size();
    const TinputErrors::size_type errorsBefore = out.errors.size();
    switch (kind) {
      case TreportKind::pinnacle: {
        // Each reader gets a copy of its own options with the shared unit factor put in. TGO takes
        // it as DxyzUnit, and CosaGPS takes none.
        TpinnacleParam q = p.pinnacle;
        q.unitFactor = p.unitFactor;
        readPinnacle(path, lines, q, p.prompt, out);
        break;
      }
      case TreportKind::lgo: {
        TlgoParam q = p.lgo;
        q.unitFactor = p.unitFactor;
        readLGO(path, lines, q, p.prompt, out);
        break;
      }
      case TreportKind::tgo: {
        TGOGPSVctParam q = p.tgo;
        q.DxyzUnit = p.unitFactor;
        readTGO(path, lines, q, out);
        break;
      }
      case TreportKind::cosa: readCosa(path, lines, p.cosa, cosaCounter, out); break;
    }
    // A report without a single baseline is not a report of this kind (or an empty one): an
    // error, so that no project is saved from it.
    const bool refused = std::any_of(
        out.errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), out.errors.end(),
        [](const TinputError& e) { return e.severity == inputSeverity::error; });
    if (out.lines.size() == linesBefore && !refused)
      out.errors.push_back({"", 0, "no baselines in " + path});
  }
}

std::string vctFileFor(const std::string& reportPath, const std::string& folder) {
  // Keeps the file name without its directory or extension and puts it in `folder` with ".vct".
  // For example, "C:\rep\a.b.txt" with folder "out" gives "out/a.b.vct". An empty folder gives
  // just "a.b.vct".
  std::string base = reportPath;
  const std::size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir + base + ".vct";
}

std::string saveVctFile(const std::string& reportPath, const std::string& folder,
                        const TStrings& lines) {
  const std::string path = vctFileFor(reportPath, folder);
  std::string text;
  // Each line ends in CRLF. The whole text is checked by refuseNonFiniteText before
  // writeFileAtomic writes anything.
  for (const std::string& l : lines) text += l + "\r\n";
  refuseNonFiniteText(text, path);
  writeFileAtomic(path, text);
  return path;
}

// ---------------------------------------------------------------- antenna heights

namespace {

bool isTemplateLine(const std::string& line, const TStrings& templ) {
  // Lines are compared as blank-split words, so a template line with different spacing or tabs
  // still matches.
  const TStrings words = blankFields(line);
  for (const std::string& l : templ)
    if (words == blankFields(l)) return true;
  return false;
}

}  // namespace

std::vector<Tantlib> readAntLib(const TStrings& lines, TinputErrors& skipped,
                                const std::string& source) {
  std::vector<Tantlib> lib;
  const TStrings templ = antLibTemplate();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TStrings f = blankFields(lines[i]);
    if (f.empty() || isTemplateLine(lines[i], templ)) continue;
    Tantlib a;
    // A library line needs at least serial, name, horizontal offset and height offset. Blank
    // splitting means a name cannot contain blanks.
    if (f.size() < 4 || !num(f[2], a.offR) || !num(f[3], a.offH)) {
      skipped.push_back({source, static_cast<int>(i + 1),
                         "“" + trim(lines[i]) + "”不是“仪器号 天线名称 平面偏移 高差”，已跳过",
                         inputSeverity::warning});
      continue;
    }
    a.serial = f[0];
    a.antname = f[1];
    lib.push_back(a);
  }
  return lib;
}

std::vector<TantData> readAntHeights(const TStrings& lines, TinputErrors& skipped,
                                     const std::string& source) {
  std::vector<TantData> list;
  std::string sessn;
  const TStrings templ = antHeightTemplate();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TStrings f = blankFields(lines[i]);
    if (f.empty()) continue;
    // A line with a single field is a session name for the height lines that follow, until the
    // next such line.
    if (f.size() == 1) {
      sessn = f[0];
      continue;
    }
    if (isTemplateLine(lines[i], templ)) continue;
    TantData d;
    if (!num(f[1], d.antslope)) {
      skipped.push_back({source, static_cast<int>(i + 1),
                         "“" + trim(lines[i]) + "”的天线斜高不是数，已跳过",
                         inputSeverity::warning});
      continue;
    }
    d.pname = f[0];
    // The serial is optional, and a missing one is an empty string.
    d.serial = field(f, 2);
    d.sessn = sessn;
    list.push_back(d);
  }
  return list;
}

// These overloads drop the skipped-line reports.
std::vector<Tantlib> readAntLib(const TStrings& lines) {
  TinputErrors ignored;
  return readAntLib(lines, ignored, {});
}

std::vector<TantData> readAntHeights(const TStrings& lines) {
  TinputErrors ignored;
  return readAntHeights(lines, ignored, {});
}

TStrings antHeightTemplate() { return {"时段号", "点名 天线斜高(m) 仪器号", "......"}; }
TStrings antLibTemplate() {
  return {"仪器号 天线名称 斜高量取点平面偏移  斜高量取点高出天线参考点距离", "......"};
}

// Reduces a slant height to a vertical one as √(s² − offR²) − offH. For example, slant 1.500 with
// offR 0.100 and offH 0.050 gives √2.24 − 0.05 = 1.4467. A negative slant gives a negative result.
bool antennaHeight(double slant, const Tantlib& ant, double& h) {
  const double s = std::abs(slant);
  // A slant shorter than the horizontal offset has no real vertical leg, so it is refused and `h`
  // is left untouched.
  if (s < std::abs(ant.offR)) return false;
  h = std::sqrt(s * s - ant.offR * ant.offR) - ant.offH;
  if (slant < 0) h = -h;
  return true;
}

void antennaCorrect(TStrings& lines, const std::vector<TantData>& heights,
                    const std::vector<Tantlib>& lib, TStrings& messages, TinputErrors& errors,
                    const std::string& fileName) {
  const TEllipse wgs;
  TStrings kept, missing;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNoInt = static_cast<int>(i + 1);
    tvectordata v;
    std::string problem;
    // A line that cannot be read or has no start position is reported and dropped from `lines`,
    // since only kept lines are written back.
    if (!readVectorLine(lines[i], v, problem)) {
      errors.push_back({fileName, lineNoInt, problem + "，不能计入天线高度"});
      continue;
    }
    if (!v.hasPosition) {
      errors.push_back(
          {fileName, lineNoInt,
           "基线" + v.this_ + "->" + v.that + "没有起点位置（第14至16个字段），不能计入天线高度"});
      continue;
    }
    bool refused = false, anyMissing = false;
    // The first height entry with the same point and session wins. A serial not in the library
    // gets zero offsets, so the slant itself is taken as the height.
    auto heightOf = [&](const std::string& pname) {
      for (const TantData& d : heights) {
        if (!sameName(d.pname, pname) || !sameName(d.sessn, v.session)) continue;
        Tantlib ant{d.serial, "----", 0, 0};
        for (const Tantlib& a : lib)
          if (sameName(a.serial, d.serial)) {
            ant = a;
            break;
          }
        double h = 0;
        if (!antennaHeight(d.antslope, ant, h)) {
          errors.push_back({fileName, lineNoInt,
                            "点" + pname + "的天线斜高" + fmtNumTrim(d.antslope) + "m小于天线半径" +
                                fmtNumTrim(ant.offR) + "m，不能计入天线高度"});
          // The refusal is recorded and the other end is still looked up. The baseline is then
          // dropped after both lookups.
          refused = true;
          return 0.0;
        }
        return h;
      }
      // A missing height counts as 0, so the baseline is kept unchanged at that end and listed in
      // the messages.
      anyMissing = true;
      return 0.0;
    };
    const double hs = heightOf(v.this_);
    const double he = heightOf(v.that);
    if (refused) continue;
    if (anyMissing) missing.push_back(v.session + "," + v.this_ + "," + v.that);
    const coor_3 P1 = startXYZ(v, wgs);
    const coor_3 P2{P1.x + v.dx, P1.y + v.dy, P1.z + v.dz};
    // Both ends go to geodetic coordinates, their heights are lowered by the antenna heights, and
    // they come back to XYZ. The new components are the difference of the lowered ends. The
    // covariance is left as it was.
    coor_3 B1 = wgs.XYZ2BLH(P1), B2 = wgs.XYZ2BLH(P2);
    B1.z -= hs;
    B2.z -= he;
    const coor_3 Q1 = wgs.BLH2XYZ(B1), Q2 = wgs.BLH2XYZ(B2);
    v.dx = Q2.x - Q1.x;
    v.dy = Q2.y - Q1.y;
    v.dz = Q2.z - Q1.z;
    // The start position is rewritten as the lowered geodetic position in d.mmss, so a second run
    // on these lines lowers the heights again.
    v.x = rad2dms(B1.x);
    v.y = rad2dms(B1.y);
    v.z = B1.z;
    kept.push_back(vectorLineText(v));
  }
  lines = kept;
  messages.push_back("计入天线高度，已修改提取的向量！");
  if (!missing.empty()) {
    messages.push_back("好像有些天线高度没有查到：");
    messages.push_back("时段，起点，终点");
    for (const std::string& m : missing) messages.push_back(m);
  }
}

// ---------------------------------------------------------------- reductions

twoarray gridJacobian(const TEllipse& e, const coor_3& XYZ, double L0) {
  // Chains the derivatives: the 2×2 block of BL to grid xy times the B and L rows of XYZ to BLH.
  // This gives the 2×3 derivatives of grid x, y by X, Y, Z. The height row is not used because the
  // grid position does not depend on it.
  const twoarray F1 = e.ErrFactorXYZ2BLH(XYZ);
  const coor_3 B = e.XYZ2BLH(XYZ);
  const twoarray F2 = e.ErrFactorBL2xy({B.x, B.y}, L0);
  twoarray J(2, 3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) J[r][c] = F2[r][0] * F1[0][c] + F2[r][1] * F1[1][c];
  return J;
}

namespace {
// J C Jᵀ
twoarray propagate(const twoarray& J, const twoarray& C) {
  // Returns the m×m matrix J·C·Jᵀ by a direct double sum over C's n×n entries.
  const std::size_t m = J.rows(), n = J.cols();
  twoarray R(m, m);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      double s = 0;
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) s += J[i][a] * C[a][b] * J[j][b];
      R[i][j] = s;
    }
  return R;
}
}  // namespace

bool vct2d(const tvectordata& v, const TEllipse& e, double L0, double Y0, Tvct2d& out) {
  if (!v.hasPosition) return false;
  const coor_3 P1 = startXYZ(v, e);
  const coor_3 P2{P1.x + v.dx, P1.y + v.dy, P1.z + v.dz};
  const coor_3 B1 = e.XYZ2BLH(P1), B2 = e.XYZ2BLH(P2);
  // Both ends are projected with central meridian L0 and the grid offset Y0, and the grid
  // differences come from those two positions.
  const coor_2 g1 = e.BL2xy({B1.x, B1.y}, L0, Y0), g2 = e.BL2xy({B2.x, B2.y}, L0, Y0);
  out.this_ = v.this_;
  out.that = v.that;
  out.sessn = v.session;
  out.DX = g2.x - g1.x;
  out.DY = g2.y - g1.y;
  out.S = std::hypot(out.DX, out.DY);
  // The covariance is carried to the grid with the derivatives taken at the end point P2, not at
  // the start.
  const twoarray C2 = propagate(gridJacobian(e, P2, L0), v.cov());
  out.Dxx = C2[0][0];
  out.Dyy = C2[1][1];
  out.Dxy = C2[0][1];
  // A start or components far off the earth give no grid position.
  for (double x : {out.DX, out.DY, out.S, out.Dxx, out.Dyy, out.Dxy})
    if (!std::isfinite(x)) return false;
  return true;
}

bool BLHvct(const tvectordata& v, const TEllipse& e, TBLHvct& out) {
  if (!v.hasPosition) return false;
  const coor_3 P1 = startXYZ(v, e);
  const coor_3 P2{P1.x + v.dx, P1.y + v.dy, P1.z + v.dz};
  const coor_3 B1 = e.XYZ2BLH(P1), B2 = e.XYZ2BLH(P2);
  out.this_ = v.this_;
  out.that = v.that;
  out.sessn = v.session;
  // dB and dL are stored as d.mmss differences, and dL is passed through normSigned first. The
  // covariances are ordered BB, LL, HH, BL, BH, LH, carried through the derivatives at the end
  // point.
  out.dB = rad2dms(B2.x - B1.x);
  out.dL = rad2dms(normSigned(false, B2.y - B1.y));
  out.dH = B2.z - B1.z;
  const twoarray C = propagate(e.ErrFactorXYZ2BLH(P2), v.cov());
  out.c[0] = C[0][0];
  out.c[1] = C[1][1];
  out.c[2] = C[2][2];
  out.c[3] = C[0][1];
  out.c[4] = C[0][2];
  out.c[5] = C[1][2];
  for (double x :
       {out.dB, out.dL, out.dH, out.c[0], out.c[1], out.c[2], out.c[3], out.c[4], out.c[5]})
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace kvt
