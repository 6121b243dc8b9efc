// Memory and time that must follow the number of observations, never the length of a name or
// the square of the number of baselines:
//
//   names    a plane network text of 20 000 observations whose one station has a name of
//            10 000 characters, read as the reduction reads it (TplaneWorkNet) and adjusted as a
//            whole (TplaneAdjust), against the same network with a one-letter name. Target: both
//            ratios (long / short) of time and of peak memory near 1.
//   rounds   one GNSS baseline measured N times (N = 250 … 2 000), adjusted robustly. Target:
//            time and memory grow about linearly with N (exponent near 1, not 2).
//
// Every case runs in a child process of its own, so that its peak memory (the child's maximum
// resident set) is its own.
//
//   bench_names_and_rounds              both
//   KVT_BENCH_SMOKE=1 …                 small sizes, one pass
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "foundations/numtext.h"
#include "gnss/gps_net.h"
#include "plane/plane_adjust.h"
#include "plane/work_net.h"

namespace {

using kvt::bench::col;
using kvt::bench::smoke;

// One station `name` between two known points, its directions to them measured `n` times over
// and both distances once: a network whose text holds the name once and whose observations
// are many.
std::vector<std::string> planeText(const std::string& name, int n) {
  std::vector<std::string> t{"1.8,2,2", "K1,1000.000,1000.000", "K2,1000.000,2000.000", name};
  for (int i = 0; i < n; ++i) t.push_back(i % 2 == 0 ? "K1,L,0.00000" : "K2,L,306.52116");
  t.push_back("K1,S,1118.034");
  t.push_back("K2,S,1118.034");
  return t;
}

// One baseline, measured `n` times, in the GNSS network text.
std::vector<std::string> repeatedBaseline(int n) {
  std::vector<std::string> t{"5,1", "CGCS2000", "repeated", "0,0", "none", "-"};
  for (int i = 0; i < n; ++i)
    t.push_back("JD01,P01," + kvt::fmtNum(1, 4, -4017.1002 + 0.0001 * (i % 7)) +
                ",-2996.7236,1810.9076,0.125209,0.355118,0.190033,-0.130400,-0.083220,0.184304,"
                "S1");
  return t;
}

struct Outcome {
  int status = 0;
  double seconds = 0.0;
};

struct Row {
  std::string kind, variant;
  int size = 0;
  bool ok = false;
  double seconds = 0.0, peakMB = 0.0;
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `work` in a child process; its time comes back through a pipe, its peak memory from
// wait4.
Row runChild(const std::string& kind, const std::string& variant, int size,
             const std::function<bool()>& work) {
  Row row{kind, variant, size};
  int fd[2];
  if (pipe(fd) != 0) return row;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    Outcome o;
    const double t0 = now();
    o.status = work() ? 1 : -1;
    o.seconds = now() - t0;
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
  row.seconds = o.seconds;
  row.peakMB = double(ru.ru_maxrss) / 1024.0;
  return row;
}

bool readPlane(const std::vector<std::string>& text) {
  kvt::TplaneWorkNet w;
  return w.read(text) && w.sumpoint > 0;
}

bool adjustPlane(const std::vector<std::string>& text) {
  kvt::TplaneAdjust run;
  run.askUser = [](kvt::planeQuestion, const std::string&) { return false; };
  return run.adjustNet(text);
}

// As kvtc gnss adjust3d --robust 0 runs it.
bool robustGnss(const std::vector<std::string>& text) {
  kvt::TGPSNetAdjust net;
  net.surveydata = text;
  net.blunderType = 0;
  net.adjustRobust(0.0, 0.0);
  return net.adjustStatus > 0;
}

}  // namespace

int main() {
  const int observations = smoke() ? 500 : 20000;
  const std::string longName(smoke() ? 1000 : 10000, 'S');
  std::vector<Row> rows;
  for (const auto& [kind, work] :
       {std::pair<std::string, bool (*)(const std::vector<std::string>&)>{"read", readPlane},
        {"adjust", adjustPlane}}) {
    for (const std::string& name : {std::string("S"), longName}) {
      const std::vector<std::string> text = planeText(name, observations);
      rows.push_back(runChild("plane " + kind, name.size() > 1 ? "long name" : "short name",
                              observations, [&] { return work(text); }));
      const Row& r = rows.back();
      std::printf("%s %s: %s %.2f s %.0f MB\n", r.kind.c_str(), r.variant.c_str(),
                  r.ok ? "ok" : "FAILED", r.seconds, r.peakMB);
    }
  }
  const std::vector<int> counts =
      smoke() ? std::vector<int>{100, 200} : std::vector<int>{250, 500, 1000, 2000};
  for (int n : counts) {
    const std::vector<std::string> text = repeatedBaseline(n);
    rows.push_back(runChild("gnss robust", "one baseline ×N", n, [&] { return robustGnss(text); }));
    const Row& r = rows.back();
    std::printf("gnss robust %d: %s %.2f s %.0f MB\n", n, r.ok ? "ok" : "FAILED", r.seconds,
                r.peakMB);
  }

  std::string out =
      "\ncase            variant          size   time s  peak MB  long/short time  long/short mem"
      "  time exp  mem exp\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::string tr, mr, te, me;
    if (r.variant == "long name" && i > 0 && rows[i - 1].ok && r.ok) {
      tr = kvt::fmtNum(12, 2, r.seconds / std::max(rows[i - 1].seconds, 1e-6));
      mr = kvt::fmtNum(12, 2, r.peakMB / rows[i - 1].peakMB);
    }
    if (r.kind == "gnss robust" && i > 0 && rows[i - 1].kind == r.kind && rows[i - 1].ok && r.ok) {
      const double k = std::log(double(r.size) / rows[i - 1].size);
      te = kvt::fmtNum(12, 2, std::log(r.seconds / std::max(rows[i - 1].seconds, 1e-6)) / k);
      me = kvt::fmtNum(12, 2, std::log(r.peakMB / rows[i - 1].peakMB) / k);
    }
    out += col(r.kind, 14) + col(r.variant, 17) + col(kvt::fmtNum(1, 0, r.size), 7) +
           col(r.ok ? kvt::fmtNum(12, 2, r.seconds) : "failed", 9) +
           col(kvt::fmtNum(12, 0, r.peakMB), 9) + col(tr, 17) + col(mr, 16) + col(te, 10) +
           col(me, 9) + "\n";
  }
  out +=
      "\ntarget: long/short near 1 in time and memory; GNSS robust rounds time and memory "
      "exponents near 1\n";
  std::fputs(out.c_str(), stdout);
  bool allOk = true;
  for (const Row& r : rows) allOk = allOk && r.ok;
  return allOk ? 0 : 1;
}
