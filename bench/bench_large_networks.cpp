// Large networks: simulated plane direction-distance grids (2 000 to 100 000 points), levelling
// grids (2 000 to 100 000 points) and GNSS baseline grids (2 000 and 10 000 points), adjusted on
// the sparse path with every point's error ellipse (height error, grid precision) and every
// observation's redundancy number (for GNSS: the module's three-dimensional run carried to the
// grid, or its two-dimensional run derived from the baselines, with its side and angle
// statistics), and on the dense path where it fits.
//
// Every case runs in a child process of its own, so that its peak memory (the child's maximum
// resident set) is its own. The summary gives per size and path: unknowns, observations, wall
// time, peak memory, the ratio of the dense to the sparse time, and the growth exponent of time
// and memory against the number of points between one size and the next. Time is wall-clock
// time of the run itself (without building its text); "cpu s" is the child's processor time
// (user + system, including the building of the text), which a busy shared machine inflates
// less.
//
//   bench_large_networks            all sizes (the dense path at 2 000 points only)
//   KVT_BENCH_SMOKE=1 …             one small grid of each kind, both paths
//   KVT_BENCH_SIZES=2000,5000 …     other sizes (for every kind)
//   KVT_BENCH_KINDS=plane,gnss …    some kinds only (level, plane, gnss, gnss2d, window: the
//                                   plane window's run with Helmert rounds)
//   KVT_BENCH_DENSE_UPTO=500 …      the dense path too up to that many points
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "adjust/precision.h"
#include "bench_grids.h"
#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "geodesy/ellipsoid.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_runs.h"
#include "gnss/gps_stats.h"
#include "levelling/level_net.h"
#include "plane/plane_adjust.h"
#include "plane/plane_net.h"

namespace {

using kvt::bench::col;
using kvt::bench::planeGrid;
using kvt::bench::smoke;

std::string name(int i, int j) { return kvt::bench::gridName(i, j); }

// rows × cols benchmarks, sections to the right and downwards, four known corners.
std::vector<std::string> levelGrid(int rows, int cols) {
  auto h = [](int i, int j) { return 50.0 + 3.0 * std::sin(0.3 * i) + 2.0 * std::cos(0.2 * j); };
  std::vector<std::string> text;
  for (auto [i, j] : {std::pair{0, 0}, {0, cols - 1}, {rows - 1, 0}, {rows - 1, cols - 1}})
    text.push_back(name(i, j) + "," + kvt::fmtNum(12, 5, h(i, j)));
  int e = 0;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      for (auto [di, dj] : {std::pair{1, 0}, {0, 1}}) {
        if (i + di >= rows || j + dj >= cols) continue;
        const double dh = h(i + di, j + dj) - h(i, j) + 0.001 * std::sin(1.3 * ++e);
        text.push_back(name(i, j) + "," + name(i + di, j + dj) + "," + kvt::fmtNum(12, 5, dh) +
                       "," + kvt::fmtNum(12, 3, 0.8 + 0.4 * std::fabs(std::sin(0.7 * e))));
      }
  return text;
}

struct Outcome {
  int status = 0;
  long unknowns = 0, observations = 0;
  double seconds = 0.0;
  double ellipseSum = 0.0, redundancySum = 0.0;  // checks that every value was formed
};

// The whole run: reading, approximate values, adjustment, then every ellipse / height error
// and every redundancy number.
Outcome runPlane(int points, bool dense) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  const std::vector<std::string> text = planeGrid(rows, cols);
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TplaneNetAdjust a(text);
  if (dense) a.solverChoice = kvt::solverPath::dense;
  a.adjust();
  Outcome o;
  o.status = a.adjustStatus;
  if (a.adjustStatus > 0) {
    for (int p = 0; p < a.sumunknownpoint; ++p) {
      const std::size_t k = 2 * static_cast<std::size_t>(p);
      const kvt::ellipseAxes e =
          kvt::errorEllipse(a.postUnitWeight, a.qxx(k, k), a.qxx(k + 1, k + 1), a.qxx(k, k + 1));
      o.ellipseSum += e.E + e.F;
    }
    kvt::onearray qvv, r;
    if (!a.residualDiagonals(qvv, r)) o.status = -9;
    for (double x : r) o.redundancySum += x;
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.unknowns = long(a.designCols());
  o.observations = long(a.Lt.rows());
  return o;
}

// The plane window's run (TplaneAdjust) with Helmert rounds (KVT_BENCH_HELMERT=0: without),
// then every point's ellipse and the cofactor of every observation (its redundancy number).
Outcome runWindow(int points, bool dense) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  const std::vector<std::string> text = planeGrid(rows, cols);
  const char* helmert = std::getenv("KVT_BENCH_HELMERT");
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TplaneAdjust a;
  a.settings.helmert = !(helmert && std::string(helmert) == "0");
  a.solverChoice = dense ? kvt::solverPath::dense : kvt::solverPath::sparse;
  Outcome o;
  o.status = a.adjustNet(text) ? 1 : -1;
  if (o.status > 0) {
    for (const kvt::planePointRow& r : a.pointTable()) o.ellipseSum += r.E + r.F;
    for (std::size_t i = 0; i < a.Qll.size(); ++i) o.redundancySum += 1.0 - a.PP[i] * a.Qll[i];
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.unknowns = long(2 * a.unknowns() + a.sumbear);
  o.observations = long(a.PP.size());
  return o;
}

Outcome runLevel(int points, bool dense) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  const std::vector<std::string> text = levelGrid(rows, cols);
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TlevelNetAdjust a(text);
  if (dense) a.solverChoice = kvt::solverPath::dense;
  a.adjust();
  Outcome o;
  o.status = a.adjustStatus;
  if (a.adjustStatus > 0) {
    for (int p = 0; p < a.unknwnsum; ++p) o.ellipseSum += a.heightError(p);
    kvt::onearray qvv, r;
    if (!a.residualDiagonals(qvv, r)) o.status = -9;
    for (double x : r) o.redundancySum += x;
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.unknowns = long(a.designCols());
  o.observations = long(a.Lt.rows());
  return o;
}

// rows × cols GNSS points about 2 km apart, baselines to the right, lower and lower-right
// neighbours with correlated covariances and millimetres of noise, three corners known.
void fillGnssGrid(kvt::TGPSDM& dm, int rows, int cols) {
  dm.newProjectParams(114.0, 0.0, 500000.0);
  dm.ADO_knwnpnt.appendStoredRow({std::string(kvt::kParamPrecision)});
  const kvt::TEllipse ell;
  const double deg = std::acos(-1.0) / 180.0;
  auto xyz = [&](int r, int c) {
    return ell.BLH2XYZ({(30.3 + 0.018 * r + 0.001 * std::sin(c)) * deg,
                        (114.1 + 0.021 * c + 0.001 * std::cos(r)) * deg,
                        40.0 + 5.0 * std::sin(0.3 * r + c)});
  };
  for (auto [r, c] : {std::pair{0, 0}, {rows - 1, cols - 1}, {0, cols - 1}}) {
    const kvt::coor_3 X = xyz(r, c);
    dm.ADO_knwnpnt.appendStoredRow({std::string(kvt::kFixed3D), name(r, c), X.x, X.y, X.z});
  }
  int j = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (auto [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}}) {
        if (r + dr >= rows || c + dc >= cols) continue;
        const kvt::coor_3 A = xyz(r, c), B = xyz(r + dr, c + dc);
        kvt::TvctRow v;
        v.this_ = name(r, c);
        v.that = name(r + dr, c + dc);
        v.d[0] = B.x - A.x + 0.003 * std::sin(1.3 * j);
        v.d[1] = B.y - A.y + 0.003 * std::sin(2.1 * j + 1);
        v.d[2] = B.z - A.z + 0.003 * std::sin(0.7 * j + 2);
        const double s = 0.04 + 0.01 * (j % 4);
        const double c6[6] = {s, s * 1.3, s * 1.7, 0.2 * s, -0.1 * s, 0.3 * s};
        for (int k = 0; k < 6; ++k) v.c[k] = c6[k];
        v.sessn = "S" + std::to_string(j % 3 + 1);
        dm.appendVct(v);
        ++j;
      }
}

// The module's three-dimensional run carried to the grid, the side and angle statistics, then
// the observations' statistics.
Outcome runGnss(int points, bool dense, bool threeD = true) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  kvt::TGPSDM dm;
  fillGnssGrid(dm, rows, cols);
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TGPSRuns runs(dm);
  kvt::TGPSRunOptions o;
  o.solver = dense ? kvt::solverPath::dense : kvt::solverPath::sparse;
  o.threeD = threeD;
  Outcome out;
  out.status =
      runs.adjust(o) && kvt::statisticsAfterRun(dm, runs, kvt::TsideErrMode::distAzim) ? 1 : -1;
  if (out.status > 0) {
    if (threeD)
      for (std::size_t i = 0; i < runs.GPS3Dpnts.size(); ++i) {
        const std::array<double, 4> q = runs.qxyBlock(i, i);
        out.ellipseSum += q[0] + q[3];
      }
    else
      for (std::size_t i = 0; i < runs.GPS2dpnts.size(); ++i)
        out.ellipseSum += runs.qxx2Entry(2 * i, 2 * i) + runs.qxx2Entry(2 * i + 1, 2 * i + 1);
    // The observations' statistics (redundancy numbers, w- and τ-tests).
    kvt::TobsStats st;
    if (!runs.observationStats(st)) out.status = -9;
    out.redundancySum = st.sumR;
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.unknowns = long(runs.lastX.size());
  out.observations = long(runs.lastL.size());
  return out;
}

Outcome runKind(const std::string& kind, int points, bool dense) {
  if (kind == "plane") return runPlane(points, dense);
  if (kind == "gnss") return runGnss(points, dense);
  if (kind == "gnss2d") return runGnss(points, dense, false);
  if (kind == "window") return runWindow(points, dense);
  return runLevel(points, dense);
}

struct Row {
  std::string kind;
  int points = 0;
  bool dense = false;
  bool ok = false;
  Outcome o;
  double peakMB = 0.0;
  double cpu = 0.0;  // processor time of the child (user + system), s
};

// Runs one case in a child process; its outcome comes back through a pipe, its peak memory
// from wait4.
Row runChild(const std::string& kind, int points, bool dense) {
  Row row;
  row.kind = kind;
  row.points = points;
  row.dense = dense;
  int fd[2];
  if (pipe(fd) != 0) return row;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    const Outcome o = runKind(kind, points, dense);
    const ssize_t w = write(fd[1], &o, sizeof o);
    _exit(w == ssize_t(sizeof o) ? 0 : 1);
  }
  close(fd[1]);
  Outcome o;
  const ssize_t got = pid > 0 ? read(fd[0], &o, sizeof o) : -1;
  close(fd[0]);
  int status = 0;
  struct rusage ru {};
  if (pid > 0) wait4(pid, &status, 0, &ru);
  row.ok =
      got == ssize_t(sizeof o) && WIFEXITED(status) && WEXITSTATUS(status) == 0 && o.status > 0;
  row.o = o;
  row.peakMB = double(ru.ru_maxrss) / 1024.0;
  row.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            1e-6 * double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  return row;
}

std::vector<int> sizes(const std::string& kind) {
  if (smoke()) return {150};
  if (const char* s = std::getenv("KVT_BENCH_SIZES")) {
    std::vector<int> out;
    for (const auto& f : kvt::splitStr(s, ",")) out.push_back(kvt::txtToInt(f));
    return out;
  }
  if (kind == "gnss" || kind == "gnss2d") return {2000, 10000};
  if (kind == "level") return {2000, 5000, 10000, 20000, 100000};
  if (kind == "window") return {2000, 5000, 20000};
  return {2000, 5000, 10000, 20000, 50000, 100000};
}

std::vector<std::string> kinds() {
  if (const char* s = std::getenv("KVT_BENCH_KINDS")) return kvt::splitStr(s, ",");
  return {"level", "plane", "gnss", "gnss2d"};
}

}  // namespace

int main() {
  // KVT_BENCH_ONE=plane:5000 (or level:…): that one case in this process, for a profiler.
  if (const char* one = std::getenv("KVT_BENCH_ONE")) {
    const auto f = kvt::splitStr(one, ":");
    if (f.size() == 2) {
      const Outcome o = runKind(f[0], kvt::txtToInt(f[1]), false);
      std::printf("%s: status %d, %.2f s\n", one, o.status, o.seconds);
      return o.status > 0 ? 0 : 1;
    }
  }
  std::vector<Row> rows;
  for (const std::string& kind : kinds()) {
    const std::vector<int> ns = sizes(kind);
    // The dense path where it fits: the smallest size (its t × t inverse and n × t design
    // matrix grow as N²; 5 000 plane points would need several gigabytes).
    // (GNSS: its dense path at 2 000 points is a 6 000-unknown inverse; in the smoke pass only.)
    int denseUpTo = smoke()                              ? 150
                    : kind == "gnss" || kind == "gnss2d" ? 0
                                                         : std::min(ns.front(), 2000);
    if (const char* d = std::getenv("KVT_BENCH_DENSE_UPTO")) denseUpTo = kvt::txtToInt(d);
    for (int n : ns) {
      rows.push_back(runChild(kind, n, false));
      const Row& r = rows.back();
      std::printf("%s %d sparse: %s %.2f s %.0f MB\n", kind.c_str(), n, r.ok ? "ok" : "FAILED",
                  r.o.seconds, r.peakMB);
      if (n <= denseUpTo) {
        rows.push_back(runChild(kind, n, true));
        const Row& d = rows.back();
        std::printf("%s %d dense: %s %.2f s %.0f MB\n", kind.c_str(), n, d.ok ? "ok" : "FAILED",
                    d.o.seconds, d.peakMB);
      }
    }
  }
  std::string out =
      "\nkind   points  path    unknowns  observations   time s    cpu s  peak MB  "
      "dense/sparse  time exp  mem exp     sum r\n";
  const Row* prev = nullptr;
  for (const Row& r : rows) {
    std::string ratio, texp, mexp;
    if (!r.dense) {
      for (const Row& d : rows)
        if (d.dense && d.ok && d.kind == r.kind && d.points == r.points)
          ratio = kvt::fmtNum(12, 1, d.o.seconds / r.o.seconds);
      if (prev && prev->kind == r.kind && prev->ok && r.ok) {
        const double k = std::log(double(r.points) / prev->points);
        texp = kvt::fmtNum(12, 2, std::log(r.o.seconds / prev->o.seconds) / k);
        mexp = kvt::fmtNum(12, 2, std::log(r.peakMB / prev->peakMB) / k);
      }
      prev = &r;
    }
    out +=
        col(r.kind, 5) + col(std::to_string(r.points), 8) + col(r.dense ? "dense" : "sparse", 8) +
        col(std::to_string(r.o.unknowns), 10) + col(std::to_string(r.o.observations), 14) +
        col(r.ok ? kvt::fmtNum(12, 2, r.o.seconds) : "failed", 9) +
        col(kvt::fmtNum(12, 2, r.cpu), 9) + col(kvt::fmtNum(12, 0, r.peakMB), 9) + col(ratio, 14) +
        col(texp, 10) + col(mexp, 9) + col(kvt::fmtNum(12, 1, r.o.redundancySum), 10) + "\n";
  }
  out +=
      "\ntarget: plane 100 000 points (every ellipse and redundancy number) < 30 s and < 2048 MB; "
      "GNSS 3D 10 000 points with statistics < 30 s and < 2048 MB; levelling 100 000 points "
      "< 5 s\n";
  std::fputs(out.c_str(), stdout);
  bool allOk = true;
  for (const Row& r : rows) allOk = allOk && r.ok;
  return allOk ? 0 : 1;
}
