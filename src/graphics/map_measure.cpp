#include "graphics/map_measure.h"

#include <cmath>
#include <numbers>

#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"

namespace kvt {

namespace {

std::string azimuthText(double azimuth, int decimals) {
  return fmtNum(1, decimals, rad2dmsC(azimuth, true));
}

}  // namespace

double settingOutAngle(double azimuthBack, double azimuthFore) {
  double a = std::fmod(azimuthFore - azimuthBack, 2.0 * std::numbers::pi);
  if (a <= 0.0) a += 2.0 * std::numbers::pi;
  return a;
}

void TMapMeasure::start(Mode m) {
  mode_ = m;
  points_.clear();
  tracked_.clear();
}

bool TMapMeasure::finished() const {
  return (mode_ == distance && points_.size() >= 2) || (mode_ == angle && points_.size() >= 3);
}

std::vector<std::string> TMapMeasure::take(const coor_2& p, const std::string& trackedName) {
  std::vector<std::string> out;
  if (mode_ == none) return out;
  if (finished()) {
    points_.clear();
    tracked_.clear();
  }
  const bool tracked = !trackedName.empty();
  points_.push_back(p);
  tracked_.push_back(tracked);
  const std::size_t n = points_.size();
  if (mode_ == distance) {
    if (n == 1) {
      if (tracked) out.push_back("测量起点:" + trackedName);
      return out;
    }
    if (tracked) out.push_back("终点：" + trackedName);
    const tdistance_azimuth da = inverseCoor(points_[0], points_[1]);
    if (tracked_[0] && tracked_[1])
      out.push_back("点间准确距离为:" + fmtNum(1, 4, da.distance) +
                    "m,  方位为(d.ms):" + azimuthText(da.azimuth, 6));
    else
      out.push_back("图上量取距离为:" + fmtNum(1, 3, da.distance) + "m");
    return out;
  }
  // Angle: station, backsight, foresight.
  if (n == 1) {
    if (tracked) out.push_back("测站：" + trackedName);
    out.push_back("测站坐标:" + fmtNum(1, 4, p.x) + "," + fmtNum(1, 4, p.y));
    return out;
  }
  const tdistance_azimuth da = inverseCoor(points_[0], p);
  const bool exact = tracked_[0] && tracked;
  const std::string tail =
      exact ? fmtNum(1, 4, da.distance) + "m,  方位为(d.ms):" + azimuthText(da.azimuth, 6)
            : fmtNum(1, 3, da.distance) + "m,  方位为(d.ms):" + azimuthText(da.azimuth, 4);
  if (n == 2) {
    if (tracked) out.push_back("后视：" + trackedName);
    out.push_back((exact ? " 测站到后视点距离为:" : "图上后视距离为:") + tail);
    return out;
  }
  if (tracked) out.push_back("前视：" + trackedName);
  const double back = inverseCoor(points_[0], points_[1]).azimuth;
  const double set = settingOutAngle(back, da.azimuth);
  out.push_back((exact ? " 测站到前视点距离为:" : "图上前视距离为:") + tail +
                ", 放样角度(d.ms):" + fmtNum(1, 5, rad2dmsC(set, false)));
  return out;
}

}  // namespace kvt
