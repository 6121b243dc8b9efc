// Statistics of every observation (redundancy numbers, w- and τ-tests, minimal detectable
// biases, external reliability) on every network kind: the distributions against published
// table values, Σr = f, the values against a numpy computation from the same B, P and L, a
// planted blunder, an uncontrolled spur and a levelling loop in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adjust/obs_stats.h"
#include "foundations/numtext.h"
#include "gnss/gps_bl_net.h"
#include "gnss/gps_dm.h"
#include "gnss/gps_net.h"
#include "gnss/gps_runs.h"
#include "levelling/level_dm.h"
#include "levelling/level_net.h"
#include "plane/plane_adjust.h"
#include "plane/plane_dm.h"
#include "plane/plane_net.h"

namespace kvt {
namespace {

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> example(const std::string& rel) {
  return fileLines(std::string(KVT_SOURCE_DIR) + "/examples/" + rel);
}

// One adjusted network of any kind with its layout.
struct adjusted {
  std::unique_ptr<TNetAdjust> net;
  TobsLayout layout;
};

template <class Net>
adjusted run(const std::vector<std::string>& lines, solverPath path,
             void (*setup)(Net&) = nullptr) {
  auto n = std::make_unique<Net>(lines);
  n->solverChoice = path;
  if (setup) setup(*n);
  n->adjust();
  adjusted a;
  a.layout = n->obsLayout();
  a.net = std::move(n);
  return a;
}

void levelSetup(TlevelNetAdjust& n) { n.priorUnitWeight = 0.001; }
void planeSetup(TplaneNetAdjust& n) {
  n.distAverage = false;
  n.maxIteratevalue = 1e-4;
}

// Every example network of every kind, on the dense and the sparse path.
std::vector<std::pair<std::string, adjusted>> exampleNetworks() {
  std::vector<std::pair<std::string, adjusted>> out;
  for (solverPath path : {solverPath::dense, solverPath::sparse}) {
    const std::string tag = path == solverPath::dense ? " dense" : " sparse";
    for (const char* f : {"textbook_net.in1", "forward_backward.in1", "loop_two_benchmarks.in1"})
      out.emplace_back(std::string(f) + tag,
                       run<TlevelNetAdjust>(example(std::string("level/") + f), path, levelSetup));
    for (const char* f : {"trinet.in2", "traverse.in2", "azimuth.in2", "reference.in2"})
      out.emplace_back(std::string(f) + tag,
                       run<TplaneNetAdjust>(example(std::string("plane/") + f), path, planeSetup));
    for (const char* f : {"free_3d.txt", "constrained_3d.txt"})
      out.emplace_back(std::string(f) + tag,
                       run<TGPSNetAdjust>(example(std::string("gnss/") + f), path));
    out.emplace_back(std::string("bl_2d.txt") + tag,
                     run<TGPSBLNetAdjust>(example("gnss/bl_2d.txt"), path));
  }
  return out;
}

TEST(ObsStatsDistributions, StudentQuantilesAndTheTauCriticalValue) {
  // Two-sided 0.1 % points of Student's t (published tables, three decimals).
  struct row {
    double dof, t;
  };
  for (const row& r :
       {row{1, 636.619}, row{2, 31.599}, row{3, 12.924}, row{5, 6.869}, row{10, 4.587},
        row{20, 3.850}, row{30, 3.646}, row{60, 3.460}, row{120, 3.373}}) {
    EXPECT_NEAR(studentQuantile(0.9995, r.dof), r.t, 0.0006) << r.dof;
    EXPECT_NEAR(studentQuantile(0.0005, r.dof), -r.t, 0.0006) << r.dof;
  }
  // Other levels of the tables: t(0.975; 10) = 2.228, t(0.95; 4) = 2.132, t(0.995; 1) = 63.657.
  EXPECT_NEAR(studentQuantile(0.975, 10), 2.228, 0.0005);
  EXPECT_NEAR(studentQuantile(0.95, 4), 2.132, 0.0005);
  EXPECT_NEAR(studentQuantile(0.995, 1), 63.657, 0.0005);
  EXPECT_EQ(studentQuantile(0.5, 7), 0.0);
  EXPECT_TRUE(std::isnan(studentQuantile(1.0, 7)));

  // The incomplete beta function in its closed forms.
  for (double x : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
    EXPECT_NEAR(incompleteBeta(1, 1, x), x, 1e-14) << x;
    EXPECT_NEAR(incompleteBeta(3, 1, x), x * x * x, 1e-14) << x;
    EXPECT_NEAR(incompleteBeta(1, 4, x), 1 - std::pow(1 - x, 4), 1e-14) << x;
    // I_x(½, ½) = (2/π)·asin(√x)
    EXPECT_NEAR(incompleteBeta(0.5, 0.5, x), 2 / M_PI * std::asin(std::sqrt(x)), 1e-12) << x;
  }

  // τ: undefined below 2 degrees of freedom, just below √f for small f (|τ| ≤ √f always),
  // increasing towards the normal 3.29 for many.
  EXPECT_TRUE(std::isnan(tauCritical(1)));
  EXPECT_NEAR(tauCritical(2), std::sqrt(2.0) * 636.619 / std::sqrt(1 + 636.619 * 636.619), 1e-6);
  double prev = 0.0;
  for (int f : {2, 3, 5, 11, 21, 31, 61, 121, 1000, 100000}) {
    const double c = tauCritical(f);
    EXPECT_LT(c, std::sqrt(static_cast<double>(f))) << f;
    EXPECT_GT(c, prev) << f;
    prev = c;
  }
  EXPECT_NEAR(tauCritical(11), std::sqrt(11.0) * 4.587 / std::sqrt(10 + 4.587 * 4.587), 2e-4);
  EXPECT_NEAR(tauCritical(100000), 3.29, 0.01);
}

TEST(ObsStats, RedundancyNumbersSumToTheDegreesOfFreedomOnEveryKind) {
  for (auto& [name, a] : exampleNetworks()) {
    ASSERT_EQ(a.net->adjustStatus, adjustDone) << name;
    TobsStats s;
    ASSERT_TRUE(obsStatistics(*a.net, a.layout, s)) << name;
    ASSERT_EQ(s.obs.size(), a.net->Vt.rows()) << name;
    EXPECT_EQ(s.freedoms, a.net->freedoms) << name;
    EXPECT_NEAR(s.sumR, a.net->freedoms, 1e-8 * std::max(1, a.net->freedoms)) << name;
    EXPECT_TRUE(s.extComputed) << name;
    for (const TobsStat& o : s.obs) {
      EXPECT_GE(o.r, -1e-9) << name;
      EXPECT_LE(o.r, 1.0 + 1e-9) << name;
    }
  }
}

TEST(ObsStats, DenseAndSparsePathsGiveTheSameValues) {
  // The sparse path forms Qxx·g with the factorisation (conditions eliminated through their
  // Schur complement), the dense one with the whole Qxx.
  auto nets = exampleNetworks();
  const std::size_t half = nets.size() / 2;
  for (std::size_t k = 0; k < half; ++k) {
    TobsStats d, s;
    ASSERT_TRUE(obsStatistics(*nets[k].second.net, nets[k].second.layout, d)) << nets[k].first;
    ASSERT_TRUE(obsStatistics(*nets[half + k].second.net, nets[half + k].second.layout, s))
        << nets[half + k].first;
    EXPECT_FALSE(nets[k].second.net->sparseSolved);
    EXPECT_TRUE(nets[half + k].second.net->sparseSolved) << nets[half + k].first;
    ASSERT_EQ(d.obs.size(), s.obs.size());
    for (std::size_t i = 0; i < d.obs.size(); ++i) {
      const auto near = [&](double x, double y, const char* what) {
        if (std::isinf(x) && std::isinf(y)) return;
        EXPECT_NEAR(x, y, 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}))
            << nets[k].first << " " << what << " " << i;
      };
      near(d.obs[i].r, s.obs[i].r, "r");
      near(d.obs[i].w, s.obs[i].w, "w");
      near(d.obs[i].mdb, s.obs[i].mdb, "mdb");
      near(d.obs[i].ext, s.obs[i].ext, "ext");
      EXPECT_EQ(d.obs[i].flag(), s.obs[i].flag()) << nets[k].first << " " << i;
    }
  }
}

std::string pythonWithNumpy() {
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(p) + " -c \"import numpy\" >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return p;
  }
  return {};
}

// B, P, L, A, W of the latest solution and the values under test, for the numpy script.
void writeSystem(const TadjustingData& a, const TobsLayout& layout, const TobsStats& s,
                 const std::string& path) {
  const twoarray B = a.Bsparse.empty() ? a.Bt : a.Bsparse.toDense();
  const twoarray A = !a.Asparse.empty() ? a.Asparse.toDense() : a.At;
  const twoarray P = a.fullWeights();
  const std::size_t n = B.rows(), t = B.cols(), c = A.rows();
  std::ofstream out(path);
  out << std::to_string(n) << " " << std::to_string(t) << " " << std::to_string(c) << " "
      << fmtExact(a.priorUnitWeight) << " " << std::to_string(std::min(layout.pointUnknowns, t))
      << " " << std::to_string(layout.perPoint) << "\n";
  auto put = [&](const twoarray& m) {
    for (std::size_t i = 0; i < m.rows(); ++i) {
      for (std::size_t j = 0; j < m.cols(); ++j) out << fmtExact(m[i][j]) << " ";
      out << "\n";
    }
  };
  put(B);
  put(P);
  put(a.Lt);
  put(A);
  if (c > 0) put(a.Wa);
  for (const TobsStat& o : s.obs) {
    for (double x : {o.v, o.sigmaV, o.r, o.w, o.tau, o.mdb})
      out << (std::isfinite(x) ? fmtExact(x) : std::string(x > 0 ? "inf" : "nan")) << " ";
    out << (std::isfinite(o.ext) ? fmtExact(o.ext) : std::string("nan")) << "\n";
  }
}

TEST(ObsStats, AgreeWithNumpyFromTheSameDesignWeightsAndTerms) {
  const std::string py = pythonWithNumpy();
  if (py.empty()) GTEST_SKIP() << "python3 with numpy is not installed";
  const std::string script = std::string(KVT_SOURCE_DIR) + "/tests/adjust/obs_stats_numpy.py";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "obs_stats";
  std::filesystem::create_directories(dir);
  int k = 0;
  for (auto& [name, a] : exampleNetworks()) {
    // In the units of the solution (the layout's unit factors left out), so that the script
    // needs nothing but the matrices.
    TobsLayout plain;
    plain.pointUnknowns = a.layout.pointUnknowns;
    plain.perPoint = a.layout.perPoint;
    TobsStats s;
    ASSERT_TRUE(obsStatistics(*a.net, plain, s)) << name;
    const std::string file = (dir / ("system" + std::to_string(k) + ".txt")).string();
    const std::string log = (dir / ("numpy" + std::to_string(k++) + ".log")).string();
    writeSystem(*a.net, plain, s, file);
    const std::string cmd = py + " \"" + script + "\" \"" + file + "\" >\"" + log + "\" 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(rc, 0) << name << "\n" << text.str();
  }
}

// Heights of ten points, the first two known, every pair joined by a section of 1 km; exact
// height differences except `blunderAt`, which is off by `blunder` metres.
std::vector<std::string> completeLevellingNet(int blunderAt, double blunder) {
  const double H[10] = {100.0,  103.512, 98.731, 101.204, 105.877,
                        99.005, 102.346, 97.612, 104.09,  100.777};
  std::vector<std::string> lines = {"P0," + fmtNum(12, 4, H[0]), "P1," + fmtNum(12, 4, H[1])};
  int k = 0;
  for (int a = 0; a < 10; ++a)
    for (int b = a + 1; b < 10; ++b, ++k)
      lines.push_back("P" + std::to_string(a) + ",P" + std::to_string(b) + "," +
                      fmtNum(12, 5, H[b] - H[a] + (k == blunderAt ? blunder : 0.0)) + ",1");
  return lines;
}

TEST(ObsStats, PlantedBlunderHasTheLargestWAndIsTheOnlyOneFlagged) {
  // σ of a 1 km section is σ0 = 1 mm; the blunder is 20 mm. In this network every redundancy
  // number is at least 0.8 and no two residuals correlate by more than 0.18, so the others stay
  // below 20·√0.8·0.18 ≈ 3.2.
  for (int at : {0, 5, 17, 30, 44}) {
    adjusted a =
        run<TlevelNetAdjust>(completeLevellingNet(at, 0.020), solverPath::dense, levelSetup);
    ASSERT_EQ(a.net->adjustStatus, adjustDone);
    TobsStats s;
    ASSERT_TRUE(obsStatistics(*a.net, a.layout, s));
    std::size_t largest = 0;
    for (std::size_t i = 0; i < s.obs.size(); ++i)
      if (std::fabs(s.obs[i].w) > std::fabs(s.obs[largest].w)) largest = i;
    // The section between the two benchmarks (index 0) has no unknown: r = 1.
    EXPECT_EQ(largest, static_cast<std::size_t>(at)) << at;
    for (std::size_t i = 0; i < s.obs.size(); ++i)
      EXPECT_EQ(s.obs[i].flag(), i == static_cast<std::size_t>(at) ? "w" : "") << at << " " << i;
    // The estimated error gives the blunder back (−v/r, in mm): all other residuals are
    // correlated with it, so the estimate is exact for a single blunder in exact data.
    EXPECT_NEAR(s.obs[at].nabla, 20.0, 1e-6) << at;
    EXPECT_TRUE(s.obs[at].tauRejected) << at;
  }
  // Without the blunder nothing is flagged and every residual is zero.
  adjusted clean =
      run<TlevelNetAdjust>(completeLevellingNet(-1, 0.0), solverPath::dense, levelSetup);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(*clean.net, clean.layout, s));
  for (const TobsStat& o : s.obs) EXPECT_EQ(o.flag(), "");
  // Residuals of exact data are rounding noise: v/σ̂0 would be noise over noise (it reaches
  // √f, above the critical value), so there is no τ-test and the section says why.
  EXPECT_TRUE(s.tauNoResiduals);
  const std::vector<std::string> lines =
      obsStatsLines(s, clean.layout, [](std::size_t i) { return std::to_string(i); });
  EXPECT_NE(lines.at(0).find("τ检验临界值无(验后单位权中误差为0)"), std::string::npos) << lines[0];
  for (const std::string& l : lines) EXPECT_EQ(l.find("τ="), std::string::npos) << l;
}

TEST(ObsStats, AnObservationWithoutRedundancyIsUncontrolledAndNotTested) {
  // S hangs on N1 by one section (r = 0), whatever its residual: never tested. A section
  // between two benchmarks has no unknowns (r = 1).
  const std::vector<std::string> lines = {"BM1,10.000",     "BM2,12.000",   "BM1,N1,1.003,1",
                                          "N1,BM2,0.999,1", "N1,S,5.000,2", "BM1,BM2,2.004,1"};
  for (solverPath path : {solverPath::dense, solverPath::sparse}) {
    adjusted a = run<TlevelNetAdjust>(lines, path, levelSetup);
    ASSERT_EQ(a.net->adjustStatus, adjustDone);
    TobsStats s;
    ASSERT_TRUE(obsStatistics(*a.net, a.layout, s));
    ASSERT_EQ(s.obs.size(), 4u);
    const TobsStat& spur = s.obs[2];
    EXPECT_NEAR(spur.r, 0.0, 1e-9);
    EXPECT_TRUE(spur.uncontrolled);
    EXPECT_EQ(spur.flag(), "uncontrolled");
    EXPECT_FALSE(spur.wRejected);
    EXPECT_FALSE(spur.tauRejected);
    EXPECT_TRUE(std::isinf(spur.mdb));
    EXPECT_TRUE(std::isnan(spur.ext));
    EXPECT_NEAR(s.obs[3].r, 1.0, 1e-12);
    EXPECT_NEAR(s.sumR, 2.0, 1e-9);
    // The section between the benchmarks closes by 4 mm with σ 1 mm: w = −4 (v = −4 mm).
    EXPECT_NEAR(s.obs[3].w, -4.0, 1e-9);
    EXPECT_EQ(s.obs[3].flag(), "w");
    // The report names the spur and says why it was not tested.
    const std::vector<std::string> rep = obsStatsLines(
        s, a.layout, [&](std::size_t i) { return a.net->ReadableInputData(static_cast<int>(i)); });
    ASSERT_GE(rep.size(), 7u);
    EXPECT_EQ(rep[0].rfind(kObsStatsHead, 0), 0u);
    EXPECT_NE(rep[4].find("N1->S"), std::string::npos) << rep[4];
    EXPECT_NE(rep[4].find("不可控"), std::string::npos) << rep[4];
    EXPECT_EQ(rep[4].find("w="), std::string::npos) << rep[4];
    EXPECT_NE(rep[5].find("w检验超限"), std::string::npos) << rep[5];
  }
}

TEST(ObsStats, LevellingLoopInClosedForm) {
  // One loop BM → A → B → C → BM with weights 1/S (condition form: Qvv_ij = S_i·S_j/ΣS):
  // r_i = S_i/ΣS (a longer section takes more of the misclosure; Σr = 1 = f), v_i = −W·S_i/ΣS
  // (W the misclosure), so every w is −W/(σ0·√ΣS) and every MDB is δ0·σ0·√ΣS; a bias ∇ in
  // section i moves the point after sections 1…k by ∇·(1 − Σ_{j≤k}S_j/ΣS) when i ≤ k, else by
  // −∇·Σ_{j≤k}S_j/ΣS.
  const double S[4] = {0.8, 1.6, 0.5, 1.1};
  const double dh[4] = {1.2345, -0.4321, 2.0002, -2.8011};  // misclosure 1.5 mm
  const char* names[5] = {"BM", "A", "B", "C", "BM"};
  std::vector<std::string> lines = {"BM,50.000"};
  double sumS = 0.0, W = 0.0;
  for (int i = 0; i < 4; ++i) {
    lines.push_back(std::string(names[i]) + "," + names[i + 1] + "," + fmtNum(12, 4, dh[i]) + "," +
                    fmtNum(12, 1, S[i]));
    sumS += S[i];
    W += dh[i];
  }
  const double sigma0 = 0.001;  // m per km
  adjusted a = run<TlevelNetAdjust>(lines, solverPath::dense, levelSetup);
  ASSERT_EQ(a.net->adjustStatus, adjustDone);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(*a.net, a.layout, s));
  ASSERT_EQ(s.obs.size(), 4u);
  EXPECT_NEAR(s.sumR, 1.0, 1e-12);
  const double post = std::fabs(W) / std::sqrt(sumS);  // [pvv] = W²/ΣS, f = 1
  for (int i = 0; i < 4; ++i) {
    const TobsStat& o = s.obs[i];
    const double r = S[i] / sumS;
    const double v = -W * S[i] / sumS;
    EXPECT_NEAR(o.r, r, 1e-12) << i;
    EXPECT_NEAR(o.v, v * 1000.0, 1e-9) << i;
    EXPECT_NEAR(o.sigmaV, sigma0 * std::sqrt(S[i] * r) * 1000.0, 1e-9) << i;
    EXPECT_NEAR(o.w, v / (sigma0 * std::sqrt(S[i] * r)), 1e-9) << i;
    EXPECT_NEAR(o.tau, v / (post * std::sqrt(S[i] * r)), 1e-9) << i;
    EXPECT_NEAR(o.nabla, -v / r * 1000.0, 1e-9) << i;
    const double mdb = 4.13 * sigma0 * std::sqrt(S[i]) / std::sqrt(r);
    EXPECT_NEAR(o.mdb, mdb * 1000.0, 1e-9) << i;
    EXPECT_NEAR(o.mdb, 4.13 * std::sqrt(sumS), 1e-9) << i;
    EXPECT_NEAR(o.w, -W / (sigma0 * std::sqrt(sumS)), 1e-9) << i;
    double largest = 0.0, cum = 0.0;
    for (int k = 0; k < 3; ++k) {  // points A, B, C after sections 1, 2, 3
      cum += S[k];
      const double shift = i <= k ? 1.0 - cum / sumS : -cum / sumS;
      largest = std::max(largest, std::fabs(shift));
    }
    EXPECT_NEAR(o.ext, largest * mdb * 1000.0, 1e-9) << i;
    EXPECT_EQ(o.flag(), "") << i;
  }
  // f = 1: every |τ| is 1 and there is no τ-test.
  EXPECT_TRUE(std::isnan(s.tauCritical));
  for (const TobsStat& o : s.obs) EXPECT_NEAR(std::fabs(o.tau), 1.0, 1e-9);
}

TEST(ObsStats, ReportSectionOnEveryKind) {
  for (auto& [name, a] : exampleNetworks()) {
    const std::size_t before = a.net->runInfo.size();
    TobsStats s;
    ASSERT_TRUE(outObsStats(*a.net, a.layout, &s)) << name;
    const std::vector<std::string> rep(a.net->runInfo.begin() + before, a.net->runInfo.end());
    // Head, Σr, one line an observation, the summary.
    ASSERT_EQ(rep.size(), s.obs.size() + 3) << name;
    EXPECT_EQ(rep[0].rfind(kObsStatsHead, 0), 0u) << name;
    EXPECT_NE(rep[1].find("自由度f=" + std::to_string(a.net->freedoms)), std::string::npos)
        << name << rep[1];
    for (std::size_t i = 0; i < s.obs.size(); ++i) {
      const std::string& l = rep[2 + i];
      EXPECT_EQ(
          l.rfind(std::to_string(i + 1) + " " + a.net->ReadableInputData(static_cast<int>(i)), 0),
          0u)
          << name << " " << l;
      EXPECT_EQ(l.find("w检验超限") != std::string::npos, s.obs[i].wRejected) << name << l;
    }
  }
  // The GNSS 3D example has a planted 5 cm error in dy of P04-P05.
  adjusted g = run<TGPSNetAdjust>(example("gnss/constrained_3d.txt"), solverPath::dense);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(*g.net, g.layout, s));
  std::size_t largest = 0;
  for (std::size_t i = 0; i < s.obs.size(); ++i)
    if (!s.obs[i].uncontrolled && std::fabs(s.obs[i].w) > std::fabs(s.obs[largest].w)) largest = i;
  EXPECT_EQ(g.net->ReadableInputData(static_cast<int>(largest)), "P04->P05 dy")
      << g.net->ReadableInputData(static_cast<int>(largest));
  EXPECT_EQ(s.obs[largest].flag(), "w");
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStats, ExternalReliabilityLeftOutAboveTheLimitOfTheSparsePath) {
  // A chain of levelling sections with a cross section every few points, more unknowns than
  // the limit: the redundancy numbers and tests come from the selected inverse, the external
  // reliability (one solution per observation) is left out and the report says so.
  const int m = static_cast<int>(kObsExtMaxUnknowns) + 50;
  std::vector<std::string> lines = {"P0,100.0000"};
  for (int i = 1; i <= m; ++i) {
    lines.push_back("P" + std::to_string(i - 1) + ",P" + std::to_string(i) + "," +
                    fmtNum(12, 4, 0.1 + 0.0001 * (i % 7)) + ",1");
    if (i >= 3 && i % 3 == 0)
      lines.push_back("P" + std::to_string(i - 3) + ",P" + std::to_string(i) + "," +
                      fmtNum(12, 4, 0.3 + 0.0003 * (i % 5)) + ",2");
  }
  TlevelNetAdjust net(lines);
  net.priorUnitWeight = 0.001;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, adjustDone);
  ASSERT_TRUE(net.sparseSolved);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(net, net.obsLayout(), s));
  EXPECT_TRUE(s.extTooLarge);
  EXPECT_FALSE(s.extComputed);
  EXPECT_NEAR(s.sumR, net.freedoms, 1e-6 * net.freedoms);
  for (const TobsStat& o : s.obs) EXPECT_TRUE(std::isnan(o.ext));
  // The section behind the last cross section (the chain ends one point after it) hangs free.
  EXPECT_TRUE(s.obs.back().uncontrolled);
  const std::vector<std::string> rep = obsStatsLines(s, net.obsLayout(), nullptr);
  ASSERT_GE(rep.size(), 3u);
  EXPECT_NE(rep[2].find("未计算外部可靠性"), std::string::npos) << rep[2];
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStatsLevellingModule, SameValuesAsTheNetworkClassAndColumnsFilled) {
  // The module's own run of the textbook network against the network class with the same
  // a-priori unit-weight error (given as 7.5 mm/km to both), on the dense and the sparse path.
  const std::vector<std::string> lines = example("level/textbook_net.in1");
  THDM dm;
  dm.opt.dataType = dataRaw;
  dm.opt.sigmaGiven = 7.5;
  std::vector<std::string> report;
  ASSERT_TRUE(dm.readDataFromIn1ToDataset(lines, report).empty());
  ASSERT_TRUE(dm.adjust());
  TlevelNetAdjust net(lines);
  net.useDataType = 0;
  net.priorUnitWeight = 0.0075;
  net.adjust();
  ASSERT_EQ(net.adjustStatus, adjustDone);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(net, net.obsLayout(), s));
  ASSERT_EQ(dm.obsStats.obs.size(), s.obs.size());
  EXPECT_NEAR(dm.obsStats.sumR, 3.0, 1e-12);
  for (std::size_t i = 0; i < s.obs.size(); ++i) {
    const TobsStat& a = dm.obsStats.obs[i];
    const TobsStat& b = s.obs[i];
    EXPECT_NEAR(a.r, b.r, 1e-12) << i;
    EXPECT_NEAR(a.v, b.v, 1e-9) << i;
    EXPECT_NEAR(a.w, b.w, 1e-9) << i;
    EXPECT_NEAR(a.mdb, b.mdb, 1e-9) << i;
    EXPECT_NEAR(a.ext, b.ext, 1e-9) << i;
    // The table row of the observation holds them.
    const int row = dm.hdata[i].row;
    EXPECT_NEAR(std::get<double>(dm.D.storedValue(row, dm.D.fieldIndex("r"))), a.r, 5e-4) << i;
    EXPECT_NEAR(std::get<double>(dm.D.storedValue(row, dm.D.fieldIndex("mdb"))), a.mdb, 5e-3) << i;
  }
  EXPECT_EQ(dm.obsStatsInfo.size(), s.obs.size() + 3);
  EXPECT_EQ(dm.obsStatsInfo[0].rfind(kObsStatsHead, 0), 0u);
  EXPECT_EQ(dm.obsStatsInfo[2].rfind("1 " + dm.readableObservation(0), 0), 0u)
      << dm.obsStatsInfo[2];
}

TEST(ObsStatsLevellingModule, ProjectWrittenBeforeTheColumnsOpens) {
  // The example project was written before the statistics' columns: it opens, they are empty
  // until the next run, which fills them.
  THDM dm;
  ASSERT_NO_THROW(
      dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/level/benchmark_loops.htr"));
  ASSERT_GE(dm.WF.fieldIndex("flag"), 0);
  ASSERT_GT(dm.WF.storedRowCount(), 0);
  EXPECT_TRUE(isNull(dm.WF.storedValue(0, dm.WF.fieldIndex("r"))));
  dm.buildPnt();
  dm.chkPairs();
  ASSERT_TRUE(dm.adjust());
  EXPECT_FALSE(isNull(dm.WF.storedValue(0, dm.WF.fieldIndex("r"))));
  EXPECT_NEAR(dm.obsStats.sumR, dm.obsStats.freedoms, 1e-9);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStatsPlaneModule, SameValuesAsTheNetworkClassObservationByObservation) {
  // The plane module's own run and the network class order the observations differently; by
  // name every value agrees (the network class checked against numpy above).
  struct example_ {
    const char* file;
    bool average;
  };
  for (const example_& e : {example_{"reference.in2", false}, example_{"trinet.in2", false},
                            example_{"traverse.in2", true}}) {
    const std::vector<std::string> lines = example(std::string("plane/") + e.file);
    TplaneAdjust run;
    run.settings.chiTest = true;
    ASSERT_TRUE(run.adjustNet(lines)) << e.file;
    TobsStats m;
    ASSERT_TRUE(run.observationStats(m)) << e.file;
    EXPECT_NEAR(m.sumR, run.freedom, 1e-8 * run.freedom) << e.file;

    TplaneNetAdjust net(lines);
    net.distAverage = e.average;
    net.maxIteratevalue = 1e-4;
    net.adjust();
    ASSERT_EQ(net.adjustStatus, adjustDone) << e.file;
    TobsStats s;
    ASSERT_TRUE(obsStatistics(net, net.obsLayout(), s));
    ASSERT_EQ(m.obs.size(), s.obs.size()) << e.file;
    std::map<std::string, const TobsStat*> byName;
    for (std::size_t i = 0; i < s.obs.size(); ++i)
      byName[net.ReadableInputData(static_cast<int>(i))] = &s.obs[i];
    for (std::size_t i = 0; i < m.obs.size(); ++i) {
      const std::string name = run.readableObservation(i);
      auto it = byName.find(name);
      if (it == byName.end() && e.average) {
        // A line measured from both ends is one averaged distance: the network class names it
        // from the station it was first measured at, the module from the station holding it.
        const std::size_t arrow = name.find("→"), tail = name.find("的距离:");
        if (arrow != std::string::npos && tail != std::string::npos && arrow < tail)
          it = byName.find(name.substr(arrow + 3, tail - arrow - 3) + "→" + name.substr(0, arrow) +
                           name.substr(tail));
      }
      ASSERT_NE(it, byName.end()) << e.file << " " << name;
      const TobsStat& a = m.obs[i];
      const TobsStat& b = *it->second;
      EXPECT_NEAR(a.r, b.r, 1e-4) << name;
      EXPECT_NEAR(a.w, b.w, 1e-3 * std::max(1.0, std::fabs(b.w))) << name;
      EXPECT_NEAR(a.mdb, b.mdb, 1e-3 * b.mdb) << name;
      EXPECT_NEAR(a.ext, b.ext, 1e-3 * std::max(1.0, b.ext)) << name;
      EXPECT_EQ(a.flag(), b.flag()) << name;
    }
    const std::vector<std::string> rep = run.obsStatsReport();
    ASSERT_EQ(rep.size(), m.obs.size() + 3) << e.file;
    EXPECT_EQ(rep[2].rfind("1 " + run.readableObservation(0), 0), 0u) << rep[2];
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStatsGnssModule, RedundancyNumbersAsTheNetworkClassGivesThem) {
  // The module's three-dimensional run of the example project and the network class on the
  // input lines the module builds for it: the same baselines in the same order, the same
  // redundancy numbers (free of the unit-weight error each side takes).
  TGPSDM dm;
  std::string message;
  ASSERT_TRUE(dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/gnss/example.GA", message))
      << message;
  TGPSRuns run(dm);
  TGPSRunOptions o;
  ASSERT_TRUE(run.adjust(o));
  TobsStats m;
  ASSERT_TRUE(run.observationStats(m));
  EXPECT_EQ(m.freedoms, run.redundancy);
  EXPECT_NEAR(m.sumR, run.redundancy, 1e-8 * run.redundancy);

  TGPSNetAdjust net(run.robustInput(TGPSRobustOptions{}));
  TGPSRuns::configureRobust(net, TGPSRobustOptions{});
  net.adjust();
  ASSERT_EQ(net.adjustStatus, adjustDone);
  TobsStats s;
  ASSERT_TRUE(obsStatistics(net, net.obsLayout(), s));
  ASSERT_EQ(m.obs.size(), s.obs.size());
  for (std::size_t i = 0; i < m.obs.size(); ++i) {
    // "A->B S1 dx" and "A->B dx": the same ends and component.
    const std::string a = run.readableObservation(i), b = net.ReadableInputData(int(i));
    EXPECT_EQ(a.substr(0, a.find(' ')), b.substr(0, b.find(' '))) << i;
    EXPECT_EQ(a.substr(a.rfind(' ')), b.substr(b.rfind(' '))) << i;
    EXPECT_NEAR(m.obs[i].r, s.obs[i].r, 1e-6) << a;
  }
  const std::vector<std::string> rep = run.obsStatsReport();
  ASSERT_EQ(rep.size(), m.obs.size() + 3);
  EXPECT_EQ(rep[2].rfind("1 " + run.readableObservation(0), 0), 0u) << rep[2];
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStatsPlaneModule, ResultTablesGainTheColumnsAndOlderProjectsOpen) {
  // The example project was written before the statistics' columns: it opens with them empty;
  // a run fills them, row by row as the run's observations (Σr = f to the rounding).
  TPDM dm;
  ASSERT_NO_THROW(dm.openProject(std::string(KVT_SOURCE_DIR) + "/examples/plane/traverse.pxy"));
  const int rCol = dm.Direction.fieldIndex("r");
  ASSERT_GE(rCol, 0);
  ASSERT_GT(dm.Direction.storedRowCount(), 0);
  EXPECT_TRUE(isNull(dm.Direction.storedValue(0, rCol)));
  std::vector<planePaneLine> pane;
  ASSERT_TRUE(dm.adjustNet(nullptr, pane, false, {}));
  ASSERT_TRUE(dm.lastRun);
  double sumR = 0.0;
  for (Table* t : {&dm.Direction, &dm.distazim})
    for (int r = 0; r < t->storedRowCount(); ++r) {
      const Value& v = t->storedValue(r, t->fieldIndex("r"));
      ASSERT_FALSE(isNull(v)) << t->name() << " " << r;
      sumR += std::get<double>(v);
    }
  EXPECT_NEAR(sumR, dm.lastRun->freedom,
              0.0005 * (dm.Direction.storedRowCount() + dm.distazim.storedRowCount()));
  ASSERT_FALSE(dm.obsStatsInfo.empty());
  EXPECT_EQ(dm.obsStatsInfo[0].rfind(kObsStatsHead, 0), 0u);
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStats, ResidualCofactorsOfCorrelatedBaselinesOnTheSparsePath) {
  // Baselines with full 3 × 3 covariances: on the sparse path the residual cofactors of a
  // baseline's block need pairs of unknowns the factor's pattern may not hold (the x of one
  // end with the y of the other); they are then formed with solutions. The robust run, which
  // needs them every round, ends as on the dense path.
  for (const char* f : {"gnss/constrained_3d.txt", "gnss/free_3d.txt"}) {
    adjusted d = run<TGPSNetAdjust>(example(f), solverPath::dense);
    adjusted s = run<TGPSNetAdjust>(example(f), solverPath::sparse);
    onearray qd, rd, qs, rs;
    ASSERT_TRUE(d.net->residualDiagonals(qd, rd)) << f;
    ASSERT_TRUE(s.net->residualDiagonals(qs, rs)) << f;
    ASSERT_EQ(qd.size(), qs.size());
    for (std::size_t i = 0; i < qd.size(); ++i) {
      EXPECT_NEAR(qs[i], qd[i], 1e-9 * std::max(1.0, qd[i])) << f << " " << i;
      EXPECT_NEAR(rs[i], rd[i], 1e-9) << f << " " << i;
    }
    for (int scheme : {0, 3}) {
      TGPSNetAdjust a(example(f)), b(example(f));
      a.solverChoice = solverPath::dense;
      b.solverChoice = solverPath::sparse;
      a.blunderType = b.blunderType = scheme;
      a.adjustRobust(0, 0);
      b.adjustRobust(0, 0);
      ASSERT_EQ(a.adjustStatus, adjustDone) << f << " " << scheme;
      ASSERT_EQ(b.adjustStatus, adjustDone) << f << " " << scheme;
      ASSERT_EQ(a.Xt.rows(), b.Xt.rows());
      for (std::size_t i = 0; i < a.Xt.rows(); ++i)
        EXPECT_NEAR(a.Xt[i][0], b.Xt[i][0], 1e-6) << f << " " << scheme << " " << i;
    }
  }
}

}  // namespace
}  // namespace kvt

namespace kvt {
namespace {

TEST(ObsStatsLevellingModule, ALargeLoopOnTheSparsePathInClosedForm) {
  // One loop of 1 200 sections (the module solves it sparsely): r_i = S_i/ΣS, below 0.01 for
  // every section of so long a loop: each is uncontrolled, none tested.
  const int m = 1200;
  std::vector<std::string> lines = {"BM,100.000"};
  double sumS = 0.0;
  std::vector<double> S(m);
  for (int i = 0; i < m; ++i) {
    S[i] = 0.3 + 0.1 * (i % 5);
    sumS += S[i];
    const std::string a = i == 0 ? "BM" : "N" + std::to_string(i);
    const std::string b = i == m - 1 ? "BM" : "N" + std::to_string(i + 1);
    lines.push_back(a + "," + b + "," + fmtNum(12, 4, 0.001 * ((i % 3) - 1)) + "," +
                    fmtNum(12, 1, S[i]));
  }
  THDM dm;
  dm.opt.dataType = dataRaw;
  dm.opt.sigmaGiven = 1.0;
  std::vector<std::string> report;
  ASSERT_TRUE(dm.readDataFromIn1ToDataset(lines, report).empty());
  ASSERT_TRUE(dm.adjust());
  ASSERT_TRUE(dm.NN.empty());  // solved sparsely
  ASSERT_EQ(dm.obsStats.obs.size(), static_cast<std::size_t>(m));
  EXPECT_NEAR(dm.obsStats.sumR, 1.0, 1e-9);
  for (int i = 0; i < m; ++i) {
    const TobsStat& o = dm.obsStats.obs[static_cast<std::size_t>(i)];
    EXPECT_NEAR(o.r, S[i] / sumS, 1e-10) << i;
    EXPECT_TRUE(o.uncontrolled) << i;
    EXPECT_EQ(o.flag(), "uncontrolled") << i;
  }
}

}  // namespace
}  // namespace kvt
