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

planeNetText readPlaneNetText(const std::vector<std::string>& lines) {
  planeNetText net;
  TinputErrors lineErrors;
  enum { wantPrecision, inKnown, inBlocks } part = wantPrecision;
  std::map<std::string, int> knownNames;

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::vector<std::string> f = splitPlaneNetLine(lines[i]);
    if (f.empty()) continue;
    const std::string text = upperAscii(trim(lines[i]));
    auto error = [&](const char* message) { lineErrors.push_back({n, message + (":" + text)}); };

    if (part == wantPrecision) {
      part = inKnown;
      if (f.size() < 3) {
        error("先验精度参数行中参数不足");
        continue;
      }
      double ma = 0, msa = 0, msb = 0;
      if (!readNumber(f[0], ma) || !readNumber(f[1], msa) || !readNumber(f[2], msb) ||
          !(ma > 0.0) || msa < 0.0 || msb < 0.0) {
        error("先验精度参数无效(方向中误差须大于0,测距精度不能为负)");
        continue;
      }
      if (!withinSurveyRange(ma, kMaxSurveySigma) || !withinSurveyRange(msa, kMaxSurveySigma) ||
          !withinSurveyRange(msb, kMaxSurveySigma)) {
        error("先验精度参数超出范围(绝对值大于1000000)");
        continue;
      }
      net.hasPrecision = true;
      net.ma = ma;
      net.msa = msa;
      net.msb = msb;
      continue;
    }

    if (part == inKnown && f.size() >= 2) {
      if (f.size() < 3) {
        error("已知坐标数据不足");
        continue;
      }
      planeTextKnown k;
      k.line = n;
      k.name = f[0];
      if (k.name.empty()) {
        error("点名为空");
        continue;
      }
      if (!readNumber(f[1], k.x) || !readNumber(f[2], k.y)) {
        error("已知坐标不是有效数值");
        continue;
      }
      if (!withinSurveyRange(k.x) || !withinSurveyRange(k.y)) {
        error("已知坐标超出范围(绝对值大于1000000000m)");
        continue;
      }
      const std::string key = foldPointName(k.name);
      if (knownNames.count(key)) {
        error("已知点重复");
        continue;
      }
      knownNames.emplace(key, n);
      net.known.push_back(std::move(k));
      continue;
    }

    part = inBlocks;
    if (f.size() == 1) {
      planeTextBlock b;
      b.line = n;
      b.station = f[0];
      net.blocks.push_back(std::move(b));
      continue;
    }
    if (f.size() < 3) {
      error("观测值数据不足");
      continue;
    }
    const char code = f[1].empty() ? 0 : f[1][0];
    if (code != 'A' && code != 'B' && code != 'H' && code != 'L' && code != 'S') {
      error("观测值类型未知");
      continue;
    }
    planeTextObs o;
    o.line = n;
    o.target = f[0];
    o.code = code;
    o.valueText = f[2];
    if (o.target.empty()) {
      error("点名为空");
      continue;
    }
    if (code == 'H') continue;         // height differences are not part of the plane adjustment
    if (net.blocks.empty()) continue;  // unreachable: the first block line ends the known points
    planeTextBlock& block = net.blocks.back();
    if (samePointName(o.target, block.station)) {
      error("照准点与测站点相同");
      continue;
    }
    if (code == 'B') {
      block.obs.push_back(std::move(o));
      continue;
    }
    if (!readNumber(f[2], o.value) ||
        (f.size() >= 4 && !f[3].empty() && !readNumber(f[3], o.error))) {
      error("观测值不是有效数值");
      continue;
    }
    o.hasError = f.size() >= 4 && !f[3].empty();
    // Directions and angles are d.mmss, distances metres: nothing a survey measures comes near.
    if (!withinSurveyRange(o.value, code == 'S' ? kMaxSurveyLength : kMaxSurveyAngle) ||
        (o.hasError && !withinSurveyRange(o.error, kMaxSurveySigma))) {
      error("观测值或其中误差超出范围");
      continue;
    }
    if (code == 'L' && o.hasError && !(o.error > 0.0)) {
      error("方向观测值的中误差必须大于0");
      continue;
    }
    if (o.hasError && o.error < 0.0) {
      error("观测值的中误差不能为负数");
      continue;
    }
    if (code == 'S' && !(o.value > 0.0)) {
      error("距离观测值必须大于0");
      continue;
    }
    if (code == 'S' && !o.hasError && net.hasPrecision && net.msa == 0.0 && net.msb == 0.0) {
      error("距离没有给出中误差而测距精度参数均为0");
      continue;
    }
    block.obs.push_back(std::move(o));
  }

  std::vector<std::pair<std::string, int>> blockLines;
  for (const planeTextBlock& b : net.blocks) blockLines.push_back({b.station, b.line});
  net.notes = repeatedStationNotes(blockLines);
  net.errors = std::move(lineErrors);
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
