// The plane window's approximate coordinates and its whole run on simulated direction-distance
// grids: every station observes directions to its right, lower, diagonal, left and upper
// neighbours and distances to the first three; three corners are known; small deterministic
// errors. Per size: the approximate-coordinate solver alone (time, points left, the largest
// distance from the true coordinates) and the window's whole run TplaneAdjust (reading,
// approximate coordinates, adjustment, tables); the growth exponent of time against points
// between one size and the next.
//
//   bench_work_approx                   400, 1 000, 2 000 and 5 000 points
//   KVT_BENCH_SMOKE=1 …                 one small grid
//   KVT_BENCH_SIZES=400,1000 …          other sizes
//   KVT_BENCH_ONE=approx:1000 (or run:…) that one case, for a profiler
//   KVT_BENCH_KNOWN_EVERY=5 …           also every 5th point of every 5th row known
//   KVT_BENCH_TEXT=FILE …               writes the network text of the solver's case
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/geometry.h"
#include "foundations/numtext.h"
#include "plane/plane_adjust.h"
#include "plane/work_approx.h"
#include "plane/work_net.h"

namespace {

using kvt::bench::col;
using kvt::bench::smoke;

std::string name(int r, int c) { return "G" + std::to_string(r) + "_" + std::to_string(c); }

struct grid {
  std::map<std::string, kvt::coor_2> truth;
  std::vector<std::string> text;
};

grid makeGrid(int rows, int cols) {
  grid g;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      g.truth[name(r, c)] = {3000.0 + 350.0 * r + 40.0 * std::sin(r * 7.0 + c),
                             8000.0 + 350.0 * c + 40.0 * std::cos(r + c * 3.0)};
  g.text.push_back("1.0,2,2");
  std::vector<std::string> known{name(0, 0), name(rows - 1, cols - 1), name(0, cols - 1)};
  if (const char* every = std::getenv("KVT_BENCH_KNOWN_EVERY")) {
    const int k = std::max(1, kvt::txtToInt(every));
    for (int r = k; r + 1 < rows; r += k)
      for (int c = k; c + 1 < cols; c += k) known.push_back(name(r, c));
  }
  for (const auto& k : known) {
    const kvt::coor_2& p = g.truth[k];
    g.text.push_back(k + "," + kvt::fmtNum(20, 6, p.x) + "," + kvt::fmtNum(20, 6, p.y));
  }
  // KVT_BENCH_NOISE=0: error-free observations.
  const char* noisy = std::getenv("KVT_BENCH_NOISE");
  const double f = noisy && std::string(noisy) == "0" ? 0.0 : 1.0;
  int e = 0;
  auto noise = [&e, f](double scale) { return f * scale * std::sin(1.7 * ++e); };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const std::string st = name(r, c);
      std::vector<std::string> lines;
      double a0 = 0.0;
      bool first = true;
      for (const auto& [dr, dc] : {std::pair{0, 1}, {1, 0}, {1, 1}, {0, -1}, {-1, 0}}) {
        const int rr = r + dr, cc = c + dc;
        if (rr < 0 || rr >= rows || cc < 0 || cc >= cols) continue;
        const std::string t = name(rr, cc);
        const kvt::tdistance_azimuth da = kvt::inverseCoor(g.truth[st], g.truth[t]);
        if (first) a0 = da.azimuth - 0.7;
        first = false;
        const double l = kvt::normRadC(da.azimuth - a0 + noise(1.0) / kvt::kSecondsPerRadian);
        lines.push_back(t + ",L," + kvt::fmtNum(20, 9, kvt::rad2dms(l)));
        if (dr >= 0 && (dr > 0 || dc > 0))
          lines.push_back(t + ",S," + kvt::fmtNum(20, 5, da.distance + noise(0.002)));
      }
      if (lines.size() < 2) continue;
      g.text.push_back(st);
      g.text.insert(g.text.end(), lines.begin(), lines.end());
    }
  return g;
}

struct outcome {
  double seconds = 0.0;
  int left = -1;
  double worst = 0.0;  // largest distance of an approximation from the truth (m)
  bool ok = false;
  int coordinateRounds = 0, helmertRounds = 0;  // of the window's run
};

outcome runApprox(int points) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  const grid g = makeGrid(rows, cols);
  if (const char* path = std::getenv("KVT_BENCH_TEXT")) {  // the network text, for a look at it
    if (std::FILE* f = std::fopen(path, "w")) {
      for (const auto& l : g.text) std::fprintf(f, "%s\n", l.c_str());
      std::fclose(f);
    }
  }
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TplaneWorkNet w;
  outcome o;
  if (!w.read(g.text)) return o;
  kvt::TworkApprox a(w);
  o.left = a.run();
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.ok = o.left == 0;
  for (int i = 0; i < w.sumpoint; ++i)
    if (w.isFixed(i))
      o.worst = std::max(o.worst, kvt::pointDist(w.approxiatecoor[i], g.truth.at(w.netpoint[i])));
  return o;
}

outcome runWindow(int points) {
  const int rows = std::max(2, int(std::lround(std::sqrt(double(points)))));
  const int cols = (points + rows - 1) / rows;
  const grid g = makeGrid(rows, cols);
  const auto t0 = std::chrono::steady_clock::now();
  kvt::TplaneAdjust a;
  a.settings.helmert = true;
  a.settings.helmertLimit = 0.1;
  a.settings.coordLimit = 0.001;
  outcome o;
  o.ok = a.adjustNet(g.text);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  o.coordinateRounds = a.coordinateRoundsDone;
  o.helmertRounds = a.helmertRoundsDone;
  return o;
}

std::vector<int> sizes() {
  if (smoke()) return {100};
  if (const char* s = std::getenv("KVT_BENCH_SIZES")) {
    std::vector<int> v;
    for (const auto& f : kvt::splitStr(s, ",")) v.push_back(kvt::txtToInt(f));
    return v;
  }
  return {400, 1000, 2000, 5000};
}

}  // namespace

int main() {
  if (const char* one = std::getenv("KVT_BENCH_ONE")) {
    const auto f = kvt::splitStr(one, ":");
    if (f.size() == 2) {
      const outcome o =
          f[0] == "run" ? runWindow(kvt::txtToInt(f[1])) : runApprox(kvt::txtToInt(f[1]));
      std::printf("%s %s: %.3f s, ok %d, left %d, worst %.3g m, rounds %d / %d\n", f[0].c_str(),
                  f[1].c_str(), o.seconds, o.ok ? 1 : 0, o.left, o.worst, o.coordinateRounds,
                  o.helmertRounds);
      return o.ok ? 0 : 1;
    }
  }
  std::printf("%s%s%s%s%s%s%s\n", col("points", 8).c_str(), col("approx s", 10).c_str(),
              col("left", 6).c_str(), col("worst m", 10).c_str(), col("exp", 6).c_str(),
              col("run s", 10).c_str(), col("exp", 6).c_str());
  double lastA = 0.0, lastR = 0.0, lastN = 0.0;
  bool fine = true;
  for (int n : sizes()) {
    const outcome a = runApprox(n);
    const outcome r = runWindow(n);
    fine = fine && a.ok && r.ok;
    auto growth = [&](double t, double last) {
      if (lastN <= 0.0 || last <= 0.0 || t <= 0.0) return std::string("-");
      return kvt::fmtNum(20, 2, std::log(t / last) / std::log(n / lastN));
    };
    std::printf(
        "%s%s%s%s%s%s%s\n", col(std::to_string(n), 8).c_str(),
        col(kvt::fmtNum(20, 3, a.seconds), 10).c_str(), col(std::to_string(a.left), 6).c_str(),
        col(kvt::fmtNum(20, 6, a.worst), 10).c_str(), col(growth(a.seconds, lastA), 6).c_str(),
        col(r.ok ? kvt::fmtNum(20, 3, r.seconds) : std::string("failed"), 10).c_str(),
        col(growth(r.seconds, lastR), 6).c_str());
    std::fflush(stdout);
    lastA = a.seconds;
    lastR = r.seconds;
    lastN = n;
  }
  return fine ? 0 : 1;
}
