// Text tools over converted station blocks, and the single-traverse converter.
#include <cmath>
#include <vector>

#include "plane/record_util.h"

namespace kvt {

using namespace rec;

TStrings splitStationHeights(const TStrings& text) {
  TStrings out;
  struct target {
    std::string name;
    double dh = 0.0, km = 0.0;
  };
  std::vector<target> group;
  auto flush = [&] {
    for (std::size_t i = 1; i < group.size(); ++i) {
      const target& a = group[i - 1];
      const target& b = group[i];
      out.push_back(a.name + "," + b.name + "," + f5(b.dh - a.dh) + "," +
                    f4(std::sqrt(a.km * a.km + b.km * b.km)));
    }
    group.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (trim(text[i]).empty()) continue;
    const TStrings f = splitStr(text[i], ",");
    const int no = static_cast<int>(i) + 1;
    if (f.size() == 1) {
      flush();
    } else if (upper(trim(f[1])) == "H") {
      group.push_back({trim(f[0]), number(field(f, 2, no, "高差"), no, "高差"),
                       f.size() > 3 ? number(f[3], no, "距离") : 0.0});
    }
  }
  flush();
  return out;
}

TStrings extractTrigHeights(const TStrings& text, bool betweenTargets) {
  struct target {
    std::string name;
    bool hasH = false;
    double h = 0.0, s = 0.0;
  };
  TStrings out;
  std::string station;
  std::vector<target> targets;
  int lines = 0;
  auto flush = [&] {
    if (lines >= 3) {
      const target* f = nullptr;
      for (const target& t : targets) {
        if (!t.hasH) continue;
        if (!betweenTargets) {
          out.push_back(station + "," + t.name + "," + f5(t.h) + "," + fmtNum(24, 3, t.s / 1000.0) +
                        ",");
        } else if (!f) {
          f = &t;
        } else {
          out.push_back(f->name + "," + t.name + "," + f5(t.h - f->h) + "," +
                        fmtNum(24, 3, (f->s + t.s) / 1000.0) + ",");
        }
      }
    }
    targets.clear();
    lines = 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string line = text[i];
    const std::size_t c = line.find("//");
    if (c != std::string::npos) line.erase(c);
    line = trim(line);
    if (line.empty()) continue;
    const int no = static_cast<int>(i) + 1;
    if (line.find(',') == std::string::npos) {
      flush();
      station = line;
      lines = 1;
      continue;
    }
    if (lines == 0) continue;  // observations before any station
    ++lines;
    const TStrings f = splitStr(line, ",");
    if (f.size() < 3) continue;
    const std::string name = trim(f[0]), kind = upper(trim(f[1]));
    target* t = nullptr;
    for (auto& x : targets)
      if (x.name == name) t = &x;
    if (!t) {
      targets.push_back({name});
      t = &targets.back();
    }
    if (kind == "H") {
      t->hasH = true;
      t->h = number(f[2], no, "高差");
    } else if (kind == "S") {
      t->s = number(f[2], no, "距离");
    }
  }
  flush();
  return out;
}

TStrings removeHLines(const TStrings& text) {
  TStrings out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const TStrings f = splitStr(text[i], ",");
    if (i > 0 && f.size() > 1 && upper(trim(f[1])) == "H") continue;
    out.push_back(text[i]);
  }
  return out;
}

TStrings convertSingleTraverse(const TStrings& legs, TStrings* info) {
  struct singleTrip {
    std::string name;
    double dist = 0.0, angle = 0.0, distErr = 0.0, angleErr = 0.0;
  };
  std::vector<singleTrip> p;
  TStrings input;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (trim(legs[i]).empty()) continue;
    const int no = static_cast<int>(i) + 1;
    const TStrings f = splitStr(legs[i], legs[i].find(';') != std::string::npos ? ";" : ",");
    singleTrip t;
    t.name = trim(f[0]);
    if (t.name.empty()) throw TrecordError(no, "点名为空");
    if (f.size() > 1) t.dist = number(f[1], no, "距离");
    if (f.size() > 2) t.angle = number(f[2], no, "角度");
    // An error field left empty (or out) is not given; one that is given must be positive: a
    // 0 would otherwise be dropped and read as not given, or become a fixed distance.
    auto givenError = [&](std::size_t k, std::string_view what) {
      if (f.size() <= k || trim(f[k]).empty()) return 0.0;
      const double e = number(f[k], no, what);
      if (!(e > 0.0))
        throw TrecordError(no, std::string(what) + "必须大于0:\"" + trim(f[k]) + "\"");
      return e;
    };
    t.distErr = givenError(3, "距离误差");
    t.angleErr = givenError(4, "角度误差");
    p.push_back(t);
    input.push_back(legs[i]);
  }
  if (info) {
    info->push_back("单导线数据转换完成，这是输入的单导线数据:");
    info->insert(info->end(), input.begin(), input.end());
  }
  TStrings out;
  for (std::size_t i = 1; i + 1 < p.size(); ++i) {
    const singleTrip& s = p[i];
    const std::string angleErr =
        s.angleErr != 0.0 ? "," + fmtNum(24, 2, s.angleErr / std::sqrt(2.0)) : "";
    out.push_back(s.name);
    out.push_back(p[i - 1].name + ",L,0" + angleErr);
    if (i == 1 && p[0].dist > 0.0)
      out.push_back(p[0].name + ",S," + f4(p[0].dist) +
                    (p[0].distErr > 0.0 ? "," + fmtNum(24, 2, p[0].distErr) : ""));
    // A right angle (negative) is the direction 360° minus it, added in degrees.
    double a = dms2deg(s.angle);
    if (a < 0) a += 360.0;
    out.push_back(p[i + 1].name + ",L," + dmsText(a, 6) + angleErr);
    if (s.dist > 0.0)
      out.push_back(p[i + 1].name + ",S," + f4(s.dist) +
                    (s.distErr != 0.0 ? "," + fmtNum(24, 2, s.distErr) : ""));
  }
  return out;
}

}  // namespace kvt
