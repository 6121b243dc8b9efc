#include "plane/plane_net_text.h"

#include <cmath>
#include <map>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"

namespace kvt {

using adjust_detail::intText;

namespace {

// A field that must hold a finite number.
bool readNumber(const std::string& field, double& out) {
  if (field.empty()) return false;
  double v = 0.0;
  if (!tryTxtToFloat(field, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

std::vector<std::string> splitPlaneNetLine(const std::string& line) {
  const std::string t = upperAscii(trim(line));
  if (t.empty() || t.rfind("//", 0) == 0) return {};
  const char sep = detectSep(t);
  std::vector<std::string> fields = splitStr(t, std::string_view(&sep, 1));
  for (auto& f : fields) f = trim(f);
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

namespace {

// The precision line; the message of its fault, or nullptr.
const char* readPrecisionLine(const std::vector<std::string>& f, planeNetText& net) {
  if (f.size() < 3) return "先验精度参数行中参数不足";
  double ma = 0, msa = 0, msb = 0;
  if (!readNumber(f[0], ma) || !readNumber(f[1], msa) || !readNumber(f[2], msb) || !(ma > 0.0) ||
      msa < 0.0 || msb < 0.0)
    return "先验精度参数无效(方向中误差须大于0,测距精度不能为负)";
  if (!withinSurveyRange(ma, kMaxSurveySigma) || !withinSurveyRange(msa, kMaxSurveySigma) ||
      !withinSurveyRange(msb, kMaxSurveySigma))
    return "先验精度参数超出范围(绝对值大于1000000)";
  net.hasPrecision = true;
  net.ma = ma;
  net.msa = msa;
  net.msb = msb;
  return nullptr;
}

// A known point's line (two fields or more); the message of its fault, or nullptr.
const char* readKnownLine(const std::vector<std::string>& f, planeTextKnown& k) {
  if (f.size() < 3) return "已知坐标数据不足";
  k.name = f[0];
  if (k.name.empty()) return "点名为空";
  if (!readNumber(f[1], k.x) || !readNumber(f[2], k.y) ||
      (f.size() >= 4 && !f[3].empty() && !readNumber(f[3], k.height)))
    return "已知坐标不是有效数值";
  if (!withinSurveyRange(k.x) || !withinSurveyRange(k.y) ||
      (!std::isnan(k.height) && !withinSurveyRange(k.height)))
    return "已知坐标超出范围(绝对值大于1000000000m)";
  return nullptr;
}

// The value and error of an L, S or A line (o.code set) under the precision line read so far;
// the message of its fault, or nullptr.
const char* readObsValue(const std::vector<std::string>& f, const planeNetText& net,
                         planeTextObs& o) {
  const char code = o.code;
  o.hasError = f.size() >= 4 && !f[3].empty();
  if (!readNumber(f[2], o.value) || (o.hasError && !readNumber(f[3], o.error)))
    return "观测值不是有效数值";
  // Directions and angles are d.mmss, distances metres: nothing a survey measures comes near.
  if (!withinSurveyRange(o.value, code == 'S' ? kMaxSurveyLength : kMaxSurveyAngle) ||
      (o.hasError && !withinSurveyRange(o.error, kMaxSurveySigma)))
    return "观测值或其中误差超出范围";
  if (code == 'L' && o.hasError && !(o.error > 0.0)) return "方向观测值的中误差必须大于0";
  if (o.hasError && o.error < 0.0) return "观测值的中误差不能为负数";
  if (code == 'S' && !(o.value > 0.0)) return "距离观测值必须大于0";
  // Without an error and without a distance error model the distance would silently become a
  // fixed one: a distance is fixed only by its own error field 0.
  if (code == 'S' && !o.hasError && net.hasPrecision && net.msa == 0.0 && net.msb == 0.0)
    return "距离没有给出中误差而测距精度参数均为0";
  return nullptr;
}

// An observation line (three fields or more) of the current block, added to it; the message of
// its fault, or nullptr. H lines are checked as lines and left out: height differences are not
// part of the plane network.
const char* readObsLine(const std::vector<std::string>& f, int n, planeNetText& net) {
  const char code = f[1].empty() ? 0 : f[1][0];
  if (code != 'A' && code != 'B' && code != 'H' && code != 'L' && code != 'S')
    return "观测值类型未知";
  if (f[0].empty()) return "点名为空";
  if (net.blocks.empty()) return nullptr;  // unreachable: the first block line ends the known
  planeTextBlock& block = net.blocks.back();
  if (samePointName(f[0], block.station)) return "照准点与测站点相同";
  if (code == 'H') return nullptr;
  planeTextObs o;
  o.line = n;
  o.target = f[0];
  o.code = code;
  o.valueText = f[2];
  if (code != 'B')
    if (const char* fault = readObsValue(f, net, o)) return fault;
  block.obs.push_back(std::move(o));
  return nullptr;
}

}  // namespace

planeNetText readPlaneNetText(const std::vector<std::string>& lines) {
  planeNetText net;
  enum { wantPrecision, inKnown, inBlocks } part = wantPrecision;
  std::map<std::string, int> knownNames;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::vector<std::string> f = splitPlaneNetLine(lines[i]);
    if (f.empty()) continue;
    const char* fault = nullptr;
    if (part == wantPrecision) {
      part = inKnown;
      fault = readPrecisionLine(f, net);
    } else if (part == inKnown && f.size() >= 2) {
      planeTextKnown k;
      k.line = n;
      fault = readKnownLine(f, k);
      if (!fault && !knownNames.emplace(foldPointName(k.name), n).second) fault = "已知点重复";
      if (!fault) net.known.push_back(std::move(k));
    } else {
      part = inBlocks;
      if (f.size() == 1)
        net.blocks.push_back({n, f[0], {}});
      else
        fault = f.size() < 3 ? "观测值数据不足" : readObsLine(f, n, net);
    }
    if (fault) net.errors.push_back({n, fault + (":" + upperAscii(trim(lines[i])))});
  }
  if (part == wantPrecision) net.errors.push_back({0, "没有观测数据"});

  std::vector<std::pair<std::string, int>> blockLines;
  for (const planeTextBlock& b : net.blocks) blockLines.push_back({b.station, b.line});
  net.notes = repeatedStationNotes(blockLines);
  return net;
}

TinputErrors repeatedStationNotes(const std::vector<std::pair<std::string, int>>& blockLines) {
  std::map<std::string, std::vector<int>> stationLines;  // folded name -> block lines
  std::vector<std::string> stationOrder;
  for (const auto& [station, line] : blockLines) {
    auto& seen = stationLines[foldPointName(station)];
    if (seen.empty()) stationOrder.push_back(station);
    seen.push_back(line);
  }
  TinputErrors notes;
  for (const auto& name : stationOrder) {
    const auto& seen = stationLines[foldPointName(name)];
    if (seen.size() < 2) continue;
    std::string s = name + ":";
    for (int ln : seen) s += intText(ln) + "行 ";
    notes.push_back({0, std::move(s), inputSeverity::warning});
  }
  return notes;
}

std::string planeNetErrorLine(const TinputError& e) {
  return e.line > 0 ? intText(e.line) + "行," + e.text : e.text;
}

}  // namespace kvt
