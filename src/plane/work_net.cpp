#include "plane/work_net.h"

#include <cmath>
#include <limits>
#include <map>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "plane/plane_net_text.h"

namespace kvt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool readNumber(const std::string& field, double& out) {
  double v = 0.0;
  if (field.empty() || !tryTxtToFloat(field, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

bool isUnknownValue(double v) { return std::fabs(v - kUnknownValue) < 1e-5; }

int tstation::findAim(int target) const {
  for (std::size_t k = 0; k < aim.size(); ++k)
    if (aim[k] == target) return static_cast<int>(k);
  return -1;
}

int tstation::findAimL(int target) const {
  for (std::size_t k = 0; k < aim_L.size(); ++k)
    if (aim_L[k] == target) return static_cast<int>(k);
  return -1;
}

int tstation::entry(int target) {
  const int k = findAim(target);
  if (k >= 0) return k;
  aim.push_back(target);
  lines.push_back({kUnknownValue, kUnknownValue});
  ms.push_back(0.0);
  mz.push_back(0.0);
  return static_cast<int>(aim.size()) - 1;
}

entryHow tstation::howOf(int k) const {
  return k >= 0 && k < static_cast<int>(how.size()) ? how[k] : entryHow::plain;
}

entryHow tstation::howOfL(int k) const {
  return k >= 0 && k < static_cast<int>(howL.size()) ? howL[k] : entryHow::plain;
}

void tstation::setHow(int k, entryHow h) {
  if (how.size() < aim.size()) how.resize(aim.size(), entryHow::plain);
  how[k] = h;
}

void tstation::setHowL(int k, entryHow h) {
  if (howL.size() < aim_L.size()) howL.resize(aim_L.size(), entryHow::plain);
  howL[k] = h;
}

std::vector<std::string> cleanNetText(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    std::string t = upperAscii(l);
    if (!trim(t).empty()) out.push_back(std::move(t));
  }
  return out;
}

int TplaneWorkNet::indexOf(const std::string& name) const {
  for (int i = 0; i < sumpoint; ++i)
    if (samePointName(netpoint[i], name)) return i;
  return -1;
}

bool TplaneWorkNet::isFixed(int i) const {
  return i >= 0 && i < sumpoint && std::isfinite(approxiatecoor[i].x) &&
         std::isfinite(approxiatecoor[i].y);
}

void TplaneWorkNet::fix(int i, const coor_2& c) {
  approxiatecoor[i] = c;
  for (std::size_t k = 0; k < unknownpoint.size(); ++k)
    if (unknownpoint[k] == i) {
      unknownpoint.erase(unknownpoint.begin() + static_cast<std::ptrdiff_t>(k));
      knownpoint.push_back(i);
      return;
    }
}

double TplaneWorkNet::distanceError(double s) const {
  return distPrecision(distError == distErrorModel::linearSum, Msa, Msb, s);
}

namespace work_net_detail {

struct knownLine {
  std::string name;
  double x, y, h;
};
// Names are held once, in `order`; an observation holds their numbers there, so memory and time
// follow the number of observations, never the length of a name.
struct obsLine {
  int line;
  std::size_t station, target;
  std::string third;
  char code;
  double value;
  bool hasError;
  double error;
};

}  // namespace work_net_detail

using work_net_detail::knownLine;
using work_net_detail::obsLine;

// The network text as read line by line, before its points are numbered.
struct TplaneWorkNet::netLines {
  std::vector<knownLine> known;
  std::vector<obsLine> obs;
  std::vector<std::string> order;                       // names in order of first appearance
  std::map<std::string, int> knownName;                 // folded names of the known lines
  std::vector<std::pair<std::string, int>> blockLines;  // station and line of each block
};

namespace {

// A known point's line; the message of its fault, or nullptr.
const char* readKnownLine(const std::vector<std::string>& f, knownLine& k) {
  k = {f[0], 0.0, 0.0, kNaN};
  if (f.size() < 3) return "已知坐标数据不足";
  if (!readNumber(f[1], k.x) || !readNumber(f[2], k.y) ||
      (f.size() >= 4 && !f[3].empty() && !readNumber(f[3], k.h)))
    return "已知坐标不是有效数值";
  if (!withinSurveyRange(k.x) || !withinSurveyRange(k.y) ||
      (!std::isnan(k.h) && !withinSurveyRange(k.h)))
    return "已知坐标超出范围(绝对值大于1000000000m)";
  return nullptr;
}

// The value and error of an L, S or A line (o.code set); the message of its fault, or nullptr.
const char* readObsValue(const std::vector<std::string>& f, obsLine& o) {
  const char code = o.code;
  o.hasError = f.size() >= 4 && !f[3].empty();
  if (!readNumber(f[2], o.value) || (o.hasError && !readNumber(f[3], o.error)))
    return "观测值不是有效数值";
  // Directions and angles are d.mmss, distances metres: nothing a survey measures comes near.
  if (!withinSurveyRange(o.value, code == 'S' ? kMaxSurveyLength : kMaxSurveyAngle) ||
      (o.hasError && !withinSurveyRange(o.error, kMaxSurveySigma)))
    return "观测值或其中误差超出范围";
  if (o.hasError && o.error < 0.0) return "观测值的中误差不能为负数";
  if (code == 'L' && o.hasError && !(o.error > 0.0)) return "方向观测值的中误差必须大于0";
  if (code == 'S' && !(o.value > 0.0)) return "距离观测值必须大于0";
  return nullptr;
}

}  // namespace

bool TplaneWorkNet::readLines(const std::vector<std::string>& lines, netLines& t) {
  std::map<std::string, std::size_t> seenName;  // folded name -> its number in `order`
  std::map<std::string, int> stationLine;
  auto see = [&](const std::string& n) {
    const auto [it, isNew] = seenName.emplace(foldPointName(n), t.order.size());
    if (isNew) t.order.push_back(n);
    return it->second;
  };

  enum { wantPrecision, inKnown, inBlocks } part = wantPrecision;
  std::string station;
  std::size_t stationName = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const std::vector<std::string> f = splitPlaneNetLine(lines[i]);
    if (f.empty()) continue;
    const std::string text = upperAscii(trim(lines[i]));
    auto error = [&](const std::string& message) { errors.push_back({n, message + ":" + text}); };

    if (part == wantPrecision) {
      part = inKnown;
      if (f.size() < 3 || !readNumber(f[0], Ma) || !readNumber(f[1], Msa) ||
          !readNumber(f[2], Msb) || !(Ma > 0.0) || Msa < 0.0 || Msb < 0.0) {
        error("先验精度参数行无效(方向中误差须大于0,测距精度不能为负)");
      } else if (!withinSurveyRange(Ma, kMaxSurveySigma) ||
                 !withinSurveyRange(Msa, kMaxSurveySigma) ||
                 !withinSurveyRange(Msb, kMaxSurveySigma)) {
        error("先验精度参数超出范围(绝对值大于1000000)");
      }
      continue;
    }
    if (part == inKnown && f.size() >= 2) {
      knownLine k;
      if (const char* fault = readKnownLine(f, k))
        error(fault);
      else if (!t.knownName.emplace(foldPointName(k.name), static_cast<int>(t.known.size())).second)
        error("已知点重复");
      else
        t.known.push_back(k);
      continue;
    }
    part = inBlocks;
    if (f.size() == 1) {
      station = f[0];
      t.blockLines.push_back({station, n});
      const auto [it, isNew] = stationLine.emplace(foldPointName(station), n);
      if (!isNew)
        error("重复设站(第" + adjust_detail::intText(it->second) +
              "行已设此站),请手动合并测站数据");
      stationName = see(station);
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
    if (samePointName(f[0], station)) {
      error("照准点与测站点相同");
      continue;
    }
    if (code == 'H') continue;  // height differences are not part of the plane network
    obsLine o{n, stationName, 0, {}, code, 0.0, false, 0.0};
    if (code == 'B') {
      o.third = f[2];
    } else if (const char* fault = readObsValue(f, o)) {
      error(fault);
      continue;
    }
    o.target = see(f[0]);
    t.obs.push_back(std::move(o));
  }
  if (part == wantPrecision) errors.push_back({0, "没有观测数据"});
  return errors.empty();
}

void TplaneWorkNet::numberPoints(const netLines& t) {
  for (const auto& name : t.order)
    if (t.knownName.count(foldPointName(name)) == 0) netpoint.push_back(name);
  sumunknownpoint = static_cast<int>(netpoint.size());
  for (const auto& k : t.known) netpoint.push_back(k.name);
  sumpoint = static_cast<int>(netpoint.size());
  netcoor.assign(sumpoint, coor_2{kNaN, kNaN});
  netheight.assign(sumpoint, kNaN);
  for (int i = 0; i < sumunknownpoint; ++i) unknownpoint.push_back(i);
  for (std::size_t k = 0; k < t.known.size(); ++k) {
    const int i = sumunknownpoint + static_cast<int>(k);
    netcoor[i] = {t.known[k].x, t.known[k].y};
    netheight[i] = t.known[k].h;
    knownpoint.push_back(i);
  }
  approxiatecoor = netcoor;
}

void TplaneWorkNet::addObservations(const netLines& t) {
  std::map<std::string, int> byName;  // folded name -> index (a lookup per name, not a scan)
  for (int i = 0; i < sumpoint; ++i) byName.emplace(foldPointName(netpoint[i]), i);
  auto index = [&](const std::string& name) {
    const auto it = byName.find(foldPointName(name));
    return it == byName.end() ? -1 : it->second;
  };
  // Each name's point, found once.
  std::vector<int> pointOf(t.order.size());
  for (std::size_t k = 0; k < t.order.size(); ++k) pointOf[k] = index(t.order[k]);
  net.assign(sumpoint, tstation{});
  for (const auto& o : t.obs) {
    const int s = pointOf[o.station];
    const int tg = pointOf[o.target];
    tstation& st = net[s];
    switch (o.code) {
      case 'L': {
        int k = st.findAimL(tg);
        if (k < 0) {
          st.aim_L.push_back(tg);
          st.L.push_back(0.0);
          st.ml.push_back(0.0);
          k = static_cast<int>(st.aim_L.size()) - 1;
        }
        st.L[k] = normRadC(dms2rad(o.value));
        st.ml[k] = o.hasError ? o.error : Ma;
        break;
      }
      case 'S': {
        const int k = st.entry(tg);
        st.lines[k].distance = o.value;
        st.ms[k] = o.hasError ? o.error : distanceError(o.value);
        break;
      }
      case 'A': {
        const int k = st.entry(tg);
        st.lines[k].azimuth = normRadC(dms2rad(o.value));
        st.mz[k] = o.hasError ? o.error : Ma;
        break;
      }
      case 'B': {
        const int third = index(o.third);
        if (third >= 0) linebeside.push_back({s, tg, third});
        break;
      }
      default: break;
    }
  }
}

bool TplaneWorkNet::read(const std::vector<std::string>& lines, const workNetOptions& options) {
  *this = TplaneWorkNet{};
  distError = options.distError;
  netLines t;
  if (!readLines(lines, t)) {
    TinputErrors e = std::move(errors);
    *this = TplaneWorkNet{};
    errors = std::move(e);
    notes = repeatedStationNotes(t.blockLines);
    return false;
  }
  numberPoints(t);
  addObservations(t);
  Net = net;
  if (options.mergeForwardBackward) mergeDistances();
  return true;
}

void TplaneWorkNet::mergeDistances() {
  for (int s = 0; s < sumpoint; ++s) {
    tstation& st = Net[s];
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      const int t = st.aim[k];
      if (!(st.lines[k].distance > 0.0)) continue;
      tstation& back = Net[t];
      const int j = back.findAim(s);
      if (j < 0 || !(back.lines[j].distance > 0.0)) continue;
      const double e = st.ms[k], g = back.ms[j];
      const double dST = st.lines[k].distance, dTS = back.lines[j].distance;
      if (e != 0.0 && g != 0.0) {
        st.lines[k].distance = (g * g * dST + e * e * dTS) / (e * e + g * g);
        st.ms[k] = e * g / std::sqrt(e * e + g * g);
      } else if (g == 0.0) {
        st.lines[k].distance = dTS;
        st.ms[k] = 0.0;
      } else {
        st.ms[k] = 0.0;
      }
      back.lines[j].distance = kUnknownValue;
    }
  }
}

}  // namespace kvt
