#include "plane/reduction.h"

#include <cmath>

#include "adjust/point_names.h"
#include "adjust/report_text.h"
#include "foundations/angles.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "geodesy/ellipsoid.h"
#include "plane/plane_net_text.h"

namespace kvt {

using adjust_detail::intText;

namespace {

constexpr double rho = kSecondsPerRadian;

// A cell as a finite number; false for null, text that is not a number and non-finite values.
bool cellNumber(const Value& v, double& out) {
  double x = 0.0;
  if (const double* d = std::get_if<double>(&v))
    x = *d;
  else if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
    x = static_cast<double>(*i);
  else if (const std::string* s = std::get_if<std::string>(&v)) {
    if (!tryTxtToFloat(*s, x)) return false;
  } else {
    return false;
  }
  if (!std::isfinite(x)) return false;
  out = x;
  return true;
}

bool storedNumber(const Table& t, int row, int field, double& out) {
  return field >= 0 && cellNumber(t.storedValue(row, field), out);
}

std::string storedText(const Table& t, int row, int field) {
  return field >= 0 ? trim(valueToText(t.storedValue(row, field))) : std::string();
}

struct pointValues {
  bool hasXY = false;
  bool hasH = false;
  double x = 0.0, y = 0.0, H = 0.0;
};

// The approximate-coordinate table's values of a point.
pointValues lookup(const Table& t, const std::string& name) {
  pointValues p;
  const int fn = t.fieldIndex("name"), fx = t.fieldIndex("X"), fy = t.fieldIndex("Y"),
            fh = t.fieldIndex("H");
  if (fn < 0 || name.empty()) return p;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    if (!samePointName(storedText(t, r, fn), name)) continue;
    p.hasXY = storedNumber(t, r, fx, p.x) && storedNumber(t, r, fy, p.y);
    p.hasH = storedNumber(t, r, fh, p.H);
    return p;
  }
  return p;
}

void setNumber(Table& t, int row, int field, double v) { t.setStoredValue(row, field, Value{v}); }

}  // namespace

// ---------------------------------------------------------------- distances

double heightReduced(double D, double H, double H0, double R) { return D / ((H - H0) / R + 1.0); }

double gaussLineScale(double y1, double y2, double R) {
  const double ym = (y1 + y2) / 2.0, dy = y2 - y1;
  const double R2 = R * R;
  return 1.0 + ym * ym / (2.0 * R2) + dy * dy / (24.0 * R2) + ym * ym * ym * ym / (24.0 * R2 * R2);
}

double meanGaussRadius(const Table& t, double a, double invF) {
  const int fx = t.fieldIndex("X"), fy = t.fieldIndex("Y");
  double sx = 0.0, x = 0.0, y = 0.0;
  int n = 0;
  for (int r = 0; r < t.storedRowCount(); ++r)
    if (storedNumber(t, r, fx, x) && storedNumber(t, r, fy, y)) {
      sx += x;
      ++n;
    }
  if (n == 0) return 0.0;
  const TEllipse e = TEllipse::fromInverseFlattening(a, invF);
  const double B = e.xy2BL({sx / n, 0.0}, 0.0, 0.0).x;
  if (!std::isfinite(B)) return 0.0;
  const double R = std::sqrt(e.M(B) * e.N(B));
  return std::isfinite(R) ? R : 0.0;
}

void buildDistanceTable(const TplaneWorkNet& w, Table& t) {
  t.emptyTable();
  const int fThis = t.fieldIndex("this"), fThat = t.fieldIndex("that"),
            fFwd = t.fieldIndex("forward"), fBack = t.fieldIndex("backward");
  for (int s = 0; s < w.sumpoint; ++s) {
    const tstation& st = w.Net[s];
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      if (!st.hasDistance(static_cast<int>(k))) continue;
      const std::string& from = w.netpoint[s];
      const std::string& to = w.netpoint[st.aim[k]];
      const double d = st.lines[k].distance;
      int found = -1;
      for (int r = 0; r < t.storedRowCount() && found < 0; ++r)
        if (samePointName(storedText(t, r, fThis), to) &&
            samePointName(storedText(t, r, fThat), from))
          found = r;
      if (found >= 0) {
        setNumber(t, found, fBack, d);
        continue;
      }
      std::vector<Value> row(t.fieldCount());
      row[fThis] = from;
      row[fThat] = to;
      row[fFwd] = d;
      t.appendStoredRow(row);
    }
  }
}

std::vector<std::string> reduceDistances(Table& t, const Table& approx,
                                         const distanceReductionSettings& s, TplaneWorkNet& w) {
  std::vector<std::string> pane;
  const int fThis = t.fieldIndex("this"), fThat = t.fieldIndex("that"),
            fFwd = t.fieldIndex("forward"), fBack = t.fieldIndex("backward"),
            fFwd_ = t.fieldIndex("forward_"), fBack_ = t.fieldIndex("backward_"),
            fDs = t.fieldIndex("ds");
  const double y0 = s.falseEastingKm * 1000.0;
  const int rows = t.storedRowCount();
  for (int r = 0; r < rows; ++r) {
    double f = 0.0, b = 0.0;
    if (storedNumber(t, r, fFwd, f) && storedNumber(t, r, fBack, b) && f > 0.0 && b > 0.0)
      setNumber(t, r, fDs, (f - b) * 1000.0);
  }
  for (int r = 0; r < rows; ++r) {
    const pointValues pThis = lookup(approx, storedText(t, r, fThis));
    const pointValues pThat = lookup(approx, storedText(t, r, fThat));
    double f = 0.0, b = 0.0;
    const bool hasF = storedNumber(t, r, fFwd, f);
    const bool hasB = storedNumber(t, r, fBack, b);
    double f_ = f, b_ = b;
    if (s.heightProjection) {
      if (hasF && f > 0.0) {
        bool haveH = pThat.hasH;
        double H = pThat.H;
        if (s.forwardIsMean) {
          haveH = pThis.hasH && pThat.hasH;
          H = (pThis.H + pThat.H) / 2.0;
        }
        if (haveH) f_ = heightReduced(f, H, s.H0, s.R);
      }
      if (hasB && b > 0.0 && pThis.hasH) b_ = heightReduced(b, pThis.H, s.H0, s.R);
    }
    if (s.gaussProjection && pThis.hasXY && pThat.hasXY) {
      const double k = gaussLineScale(pThis.y - y0, pThat.y - y0, s.gaussR > 0.0 ? s.gaussR : s.R);
      if (hasF && f_ > 0.0) f_ *= k;
      if (hasB && b_ > 0.0) b_ *= k;
    }
    t.setStoredValue(r, fFwd_, hasF ? Value{roundTo(4, f_)} : Value{});
    t.setStoredValue(r, fBack_, hasB ? Value{roundTo(4, b_)} : Value{});
  }
  double sum = 0.0;
  int n = 0;
  for (int r = 0; r < rows; ++r) {
    double f = 0.0, b = 0.0;
    const int ff = s.distanceReduction ? fFwd_ : fFwd, fb = s.distanceReduction ? fBack_ : fBack;
    if (!storedNumber(t, r, ff, f) || !storedNumber(t, r, fb, b) || !(f > 0.0) || !(b > 0.0))
      continue;
    const double ds = (f - b) * 1000.0;
    setNumber(t, r, fDs, ds);
    sum += ds * ds;
    ++n;
  }
  if (n > 0) {
    const double m = std::sqrt(sum / (2.0 * n));
    if (m > 0.0)
      pane.push_back("根据往返距离较差计算的平均测距中误差为 " + fmtNum(12, 2, m) + "mm.");
  }
  // The reduced values into Net, each where the entry exists.
  for (int r = 0; r < rows; ++r) {
    const int a = w.indexOf(storedText(t, r, fThis)), b = w.indexOf(storedText(t, r, fThat));
    if (a < 0 || b < 0) continue;
    double v = 0.0;
    if (storedNumber(t, r, fFwd_, v) && v > 0.0) {
      const int k = w.Net[a].findAim(b);
      if (k >= 0) w.Net[a].lines[k].distance = v;
    }
    if (storedNumber(t, r, fBack_, v) && v > 0.0) {
      const int k = w.Net[b].findAim(a);
      if (k >= 0) w.Net[b].lines[k].distance = v;
    }
  }
  return pane;
}

std::vector<std::string> constantCorrection(Table& t, const Table& approx, double C, double ppm,
                                            bool slope) {
  std::vector<std::string> pane{"进行距离加乘常数改正计算，会修改表中的往测、返测距离。"};
  std::vector<std::string> noted;
  const int fThis = t.fieldIndex("this"), fThat = t.fieldIndex("that"),
            fFwd = t.fieldIndex("forward"), fBack = t.fieldIndex("backward");
  for (int r = 0; r < t.storedRowCount(); ++r) {
    double dh = 0.0;
    if (slope) {
      const std::string a = storedText(t, r, fThis), b = storedText(t, r, fThat);
      const pointValues pa = lookup(approx, a), pb = lookup(approx, b);
      if (pa.hasH && pb.hasH)
        dh = pb.H - pa.H;
      else
        noted.push_back(a + " - " + b);
    }
    for (int f : {fFwd, fBack}) {
      double D = 0.0;
      if (!storedNumber(t, r, f, D) || D == 0.0) continue;
      setNumber(t, r, f,
                roundTo(4, std::cos(std::atan(dh / D)) * C / 1000.0 + D * (1.0 + ppm / 1e6)));
    }
  }
  if (!noted.empty()) {
    pane.push_back("有没有找到高程的点，因此有" + intText(static_cast<int>(noted.size())) +
                   "条边直接按平距进行距离加乘常数改正：");
    pane.insert(pane.end(), noted.begin(), noted.end());
  }
  return pane;
}

std::vector<std::string> netTextFromNet(const std::vector<std::string>& lines,
                                        const TplaneWorkNet& w) {
  std::vector<std::string> out;
  // The precision line and the known points: every line up to the first station line.
  bool first = true;
  for (const auto& l : lines) {
    const std::vector<std::string> f = splitPlaneNetLine(l);
    if (!first && f.size() == 1) break;
    if (!f.empty()) first = false;
    out.push_back(l);
  }
  for (int s = 0; s < w.sumpoint; ++s) {
    const tstation& st = w.Net[s];
    bool any = !st.aim_L.empty();
    for (std::size_t k = 0; k < st.aim.size() && !any; ++k)
      any = st.hasDistance(static_cast<int>(k)) || st.hasAzimuth(static_cast<int>(k));
    if (!any) continue;
    out.push_back(w.netpoint[s]);
    for (std::size_t k = 0; k < st.aim_L.size(); ++k) {
      std::string l = w.netpoint[st.aim_L[k]] + ",L," + fmtNum(16, 6, rad2dms(normRadC(st.L[k])));
      if (std::fabs(st.ml[k] - w.Ma) > 0.1) l += "," + fmtNum(12, 2, st.ml[k]);
      out.push_back(l);
    }
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      if (!st.hasDistance(static_cast<int>(k))) continue;
      const double d = st.lines[k].distance;
      std::string l = w.netpoint[st.aim[k]] + ",S," + fmtNum(16, 4, d);
      if (std::fabs(st.ms[k] - w.distanceError(d)) > 0.1) l += "," + fmtNum(12, 2, st.ms[k]);
      out.push_back(l);
    }
    // An azimuth is written with its error always: the adjustment class reads an A line
    // without one as a fixed azimuth, this module as one observed with Ma.
    for (std::size_t k = 0; k < st.aim.size(); ++k) {
      if (!st.hasAzimuth(static_cast<int>(k))) continue;
      out.push_back(w.netpoint[st.aim[k]] + ",A," +
                    fmtNum(16, 6, rad2dms(normRadC(st.lines[k].azimuth))) + "," +
                    fmtNum(12, 2, st.mz[k]));
    }
  }
  return out;
}

// ---------------------------------------------------------------- directions

double arcToChordDelta(const coor_2& p1, const coor_2& p2, const directionReductionSettings& s) {
  const double y0 = s.falseEastingKm * 1000.0;
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
  if (s.spherical) return -(x2 - x1) * (2.0 * y1 + y2 - 3.0 * y0) / (6.0 * s.R * s.R);
  TEllipse e = TEllipse::fromInverseFlattening(s.a, s.invF);
  e.changeA(s.H0, 0.0);
  const double ym = (y1 + y2) / 2.0 - y0;
  const double xm = (x1 + x2) / 2.0;
  const double B = e.xy2BL({xm, ym}, 0.0, 0.0).x;
  const double R2 = e.M(B) * e.N(B);
  const double R = std::sqrt(R2);
  const double t = std::tan(B);
  const double eta2 = e.yinta2(B);
  return -(x2 - x1) * (2.0 * y1 + y2 - 3.0 * y0 - ym * ym * ym / R2) / (6.0 * R2) -
         t * eta2 * ym * ym * (y2 - y1) / (R2 * R);
}

void loadDirections(const TplaneWorkNet& w, Table& t) {
  t.emptyTable();
  const int fNum = t.fieldIndex("num"), fStn = t.fieldIndex("stn"), fAim = t.fieldIndex("aim"),
            fDir = t.fieldIndex("direction");
  int num = 0;
  for (int s = 0; s < w.sumpoint; ++s)
    for (std::size_t k = 0; k < w.Net[s].aim_L.size(); ++k) {
      std::vector<Value> row(t.fieldCount());
      row[fNum] = static_cast<std::int64_t>(++num);
      row[fStn] = w.netpoint[s];
      row[fAim] = w.netpoint[w.Net[s].aim_L[k]];
      row[fDir] = roundTo(6, rad2dms(normRadC(w.Net[s].L[k])));
      t.appendStoredRow(row);
    }
}

int storeDirections(const Table& t, TplaneWorkNet& w) {
  const int fStn = t.fieldIndex("stn"), fAim = t.fieldIndex("aim"), fL = t.fieldIndex("L");
  int stored = 0;
  for (int r = 0; r < t.storedRowCount(); ++r) {
    double L = 0.0;
    if (!storedNumber(t, r, fL, L)) continue;
    const int s = w.indexOf(storedText(t, r, fStn)), a = w.indexOf(storedText(t, r, fAim));
    if (s < 0 || a < 0) continue;
    const int k = w.Net[s].findAimL(a);
    if (k < 0) continue;
    w.Net[s].L[k] = normRadC(dms2rad(L));
    ++stored;
  }
  return stored;
}

void arcToChordReduction(Table& t, const Table& approx, const directionReductionSettings& s) {
  const int fStn = t.fieldIndex("stn"), fAim = t.fieldIndex("aim"),
            fDir = t.fieldIndex("direction"), fDflv = t.fieldIndex("vdflv"),
            fCrt = t.fieldIndex("vcrt"), fL = t.fieldIndex("L");
  for (int r = 0; r < t.storedRowCount(); ++r) {
    const pointValues p1 = lookup(approx, storedText(t, r, fStn));
    const pointValues p2 = lookup(approx, storedText(t, r, fAim));
    double dir = 0.0;
    if (!p1.hasXY || !p2.hasXY || !storedNumber(t, r, fDir, dir)) {
      t.setStoredValue(r, fCrt, Value{});
      t.setStoredValue(r, fL, Value{});
      continue;
    }
    const double delta = arcToChordDelta({p1.x, p1.y}, {p2.x, p2.y}, s);
    double dflv = 0.0;
    storedNumber(t, r, fDflv, dflv);
    setNumber(t, r, fCrt, roundTo(3, delta * rho));
    setNumber(t, r, fL, roundTo(6, rad2dms(normRadC(dms2rad(dir) + delta + dflv / rho))));
  }
  recomputeReducedDirections(t);
}

void recomputeReducedDirections(Table& t) {
  const int fDir = t.fieldIndex("direction"), fDflv = t.fieldIndex("vdflv"),
            fCrt = t.fieldIndex("vcrt"), fL = t.fieldIndex("L");
  for (int r = 0; r < t.storedRowCount(); ++r) {
    double dir = 0.0, crt = 0.0, dflv = 0.0;
    if (!storedNumber(t, r, fDir, dir)) continue;
    storedNumber(t, r, fCrt, crt);
    storedNumber(t, r, fDflv, dflv);
    setNumber(t, r, fL, roundTo(6, rad2dms(normRadC(dms2rad(dir) + (crt + dflv) / rho))));
  }
}

// ---------------------------------------------------------------- deflection of the vertical

void computeDeflections(Table& t) {
  const int fLA = t.fieldIndex("LongAstro"), fBA = t.fieldIndex("latAstro"),
            fL = t.fieldIndex("long"), fB = t.fieldIndex("lat"), fXi = t.fieldIndex("csi"),
            fEta = t.fieldIndex("yita");
  for (int r = 0; r < t.storedRowCount(); ++r) {
    double LA = 0.0, BA = 0.0, L = 0.0, B = 0.0;
    if (!storedNumber(t, r, fLA, LA) || !storedNumber(t, r, fBA, BA) ||
        !storedNumber(t, r, fL, L) || !storedNumber(t, r, fB, B))
      continue;
    const double lat = dms2rad(B);
    setNumber(t, r, fXi, roundTo(2, (dms2rad(BA) - lat) * rho));
    setNumber(t, r, fEta, roundTo(2, std::cos(lat) * (dms2rad(LA) - dms2rad(L)) * rho));
  }
}

double deflectionCorrectionSeconds(double xi, double eta, double A, double z) {
  return -(xi * std::sin(A) - eta * std::cos(A)) * std::cos(z) / std::sin(z);
}

void deflectionCorrection(Table& dirs, const Table& dflv, const Table& gl, const Table& approx) {
  const int fStn = dirs.fieldIndex("stn"), fAim = dirs.fieldIndex("aim"),
            fV = dirs.fieldIndex("vdflv");
  auto correct = [&](const std::string& station, double xi, double eta) {
    for (int r = 0; r < dirs.storedRowCount(); ++r) {
      if (!samePointName(storedText(dirs, r, fStn), station)) continue;
      const pointValues ps = lookup(approx, station);
      const pointValues pt = lookup(approx, storedText(dirs, r, fAim));
      if (!ps.hasXY || !pt.hasXY || !ps.hasH || !pt.hasH) {
        dirs.setStoredValue(r, fV, Value{});
        continue;
      }
      const tdistance_azimuth da = inverseCoor({ps.x, ps.y}, {pt.x, pt.y});
      if (!(da.distance > 0.0)) {
        dirs.setStoredValue(r, fV, Value{});
        continue;
      }
      const double v = std::atan((pt.H - ps.H) / da.distance);
      setNumber(
          dirs, r, fV,
          roundTo(2, -(xi * std::sin(da.azimuth) - eta * std::cos(da.azimuth)) * std::tan(v)));
    }
  };
  {
    const int fn = dflv.fieldIndex("pname"), fx = dflv.fieldIndex("csi"),
              fe = dflv.fieldIndex("yita");
    for (int r = 0; r < dflv.storedRowCount(); ++r) {
      double xi = 0.0, eta = 0.0;
      if (storedNumber(dflv, r, fx, xi) && storedNumber(dflv, r, fe, eta))
        correct(storedText(dflv, r, fn), xi, eta);
    }
  }
  {
    const int fn = gl.fieldIndex("点名"), fx = gl.fieldIndex("cosi"), fe = gl.fieldIndex("yita");
    for (int r = 0; r < gl.storedRowCount(); ++r) {
      double xi = 0.0, eta = 0.0;
      if (storedNumber(gl, r, fx, xi) && storedNumber(gl, r, fe, eta))
        correct(storedText(gl, r, fn), xi, eta);
    }
  }
  recomputeReducedDirections(dirs);
}

bool gnssLevelDeflection(Table& t, const std::string& station, const std::string& other1,
                         const std::string& other2, std::vector<std::string>& pane) {
  const int fn = t.fieldIndex("点名"), fx = t.fieldIndex("X"), fy = t.fieldIndex("Y"),
            fH = t.fieldIndex("正常高"), fh = t.fieldIndex("大地高"), fXi = t.fieldIndex("cosi"),
            fEta = t.fieldIndex("yita");
  int rows[3] = {-1, -1, -1};
  double x[3], y[3], zeta[3];
  const std::string names[3] = {station, other1, other2};
  for (int k = 0; k < 3; ++k) {
    for (int r = 0; r < t.storedRowCount() && rows[k] < 0; ++r) {
      double H = 0.0, h = 0.0;
      if (samePointName(storedText(t, r, fn), names[k]) && storedNumber(t, r, fx, x[k]) &&
          storedNumber(t, r, fy, y[k]) && storedNumber(t, r, fH, H) && storedNumber(t, r, fh, h)) {
        rows[k] = r;
        zeta[k] = h - H;
      }
    }
    if (rows[k] < 0) {
      pane.push_back("没有坐标：" + names[k]);
      return false;
    }
  }
  // The height anomaly as a plane through the three points; the deflection is its slope
  // (ξ north, η east, positive where the geoid falls).
  const double ax = x[1] - x[0], ay = y[1] - y[0], az = zeta[1] - zeta[0];
  const double bx = x[2] - x[0], by = y[2] - y[0], bz = zeta[2] - zeta[0];
  const double det = ax * by - ay * bx;
  if (!(std::fabs(det) > 1e-6)) {
    pane.push_back("三点共线，无法计算垂线偏差：" + station);
    return false;
  }
  const double dzdx = (az * by - ay * bz) / det, dzdy = (ax * bz - az * bx) / det;
  setNumber(t, rows[0], fXi, roundTo(2, -dzdx * rho));
  setNumber(t, rows[0], fEta, roundTo(2, -dzdy * rho));
  return true;
}

// ---------------------------------------------------------------- gyro azimuths

void gyroReduction(Table& t) {
  const int fY = t.fieldIndex("Y"), fT = t.fieldIndex("T"), fr = t.fieldIndex("r"),
            fA = t.fieldIndex("A");
  if (t.storedRowCount() < 2) return;
  double Y1 = 0.0, T1 = 0.0, phi = 0.0, A1 = 0.0;
  if (!storedNumber(t, 0, fY, Y1) || !storedNumber(t, 0, fT, T1) || !storedNumber(t, 0, fr, phi) ||
      !storedNumber(t, 0, fA, A1))
    return;
  const double tanPhi = std::tan(dms2rad(phi));
  const double offset = dms2rad(A1) - dms2rad(T1);
  for (int r = 1; r < t.storedRowCount(); ++r) {
    double Y = 0.0, T = 0.0;
    if (!storedNumber(t, r, fY, Y) || !storedNumber(t, r, fT, T)) continue;
    const double rr = tanPhi * 32.3 * (Y1 - Y) / 1000.0;
    setNumber(t, r, fr, roundTo(2, rr));
    setNumber(t, r, fA,
              roundTo(6, rad2dms(normRadC(dms2rad(T) + offset + rr / kGyroSecondsPerRadian))));
  }
}

std::string gyroColumnHint(int row, const std::string& field) {
  if (field == "pnt") return "输入陀螺方位测量的测站名";
  if (field == "Y") return "输入测站的Y坐标（m，不含Y坐标加常数）";
  if (field == "T") return "输入该方向的陀螺方位值(d.ms)";
  if (field == "r") return row == 0 ? "第一行输入当地的纬度" : "不用输入，程序自动计算";
  if (field == "A") return row == 0 ? "输入起始已知边的坐标方位角(d.ms)" : "不用输入，程序计算";
  if (field == "tagt") return "输入陀螺边的目标点名";
  return {};
}

}  // namespace kvt
