/*
 * Exports the example road projects to LandXML and imports each file into a fresh data module,
 * then compares element rows, break rows, grade points and sampled profile heights one by one.
 * When python3 is present, a separate script also reads the file back. Other tests check four
 * further cases. An import replaces an intersection-point definition and survives save and reopen.
 * A malformed file is refused with a file:line message and leaves the project untouched. An empty
 * project writes no file. A damaged copy is either read or refused, without crashing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundations/angles.h"
#include "road/road_dm.h"
#include "storage/file_io.h"

#include "../scratch_dir.h"

using namespace kvt;

namespace {

// Debian's python, which has the packages the checks need, when it is there.
std::string python() {
  // Uses the absolute interpreter path when it exists; otherwise the shell finds python3 on PATH.
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// KVT_SOURCE_DIR must be defined by the build; the trailing slash lets project file names be
// appended directly.
const std::string kExamples = std::string(KVT_SOURCE_DIR) + "/examples/road/";

// Both values must be present or both absent; a failed ASSERT here returns only from this helper,
// and the calling test carries on.
void expectNear(const std::optional<double>& a, const std::optional<double>& b, double tol,
                const std::string& what) {
  ASSERT_EQ(a.has_value(), b.has_value()) << what;
  if (a) {
    EXPECT_NEAR(*a, *b, tol) << what;
  }
}

// Every element, break and grade point of the imported project as the exported one had it.
void expectSameRoad(TroadDM& a, TroadDM& b) {
  // Rows are paired by index, so an import must keep the element order of the export.
  const TelmRows ea = readElmRows(a.ado_elm), eb = readElmRows(b.ado_elm);
  ASSERT_EQ(ea.size(), eb.size());
  for (std::size_t i = 0; i < ea.size(); ++i) {
    const std::string row = "element " + std::to_string(i);
    expectNear(ea[i].X, eb[i].X, 1e-6, row + " X");
    expectNear(ea[i].Y, eb[i].Y, 1e-6, row + " Y");
    expectNear(ea[i].Chainage, eb[i].Chainage, 1e-6, row + " chainage");
    expectNear(ea[i].S, eb[i].S, 1e-6, row + " S");
    expectNear(ea[i].R, eb[i].R, 1e-6, row + " R");
    // Azimuths (d.mmss) to 1e-6 of a second's worth of packed units.
    EXPECT_NEAR(dms2rad(*ea[i].b), dms2rad(*eb[i].b), 1e-9) << row;
    EXPECT_EQ(ea[i].linetype, eb[i].linetype) << row;
    // Turn direction counts only for curved elements: a straight multiplies its turn by 0, so
    // straights whose LR differs still compare equal.
    EXPECT_EQ(turnOf(ea[i].LR) * (ea[i].linetype == kLineStraight ? 0 : 1),
              turnOf(eb[i].LR) * (eb[i].linetype == kLineStraight ? 0 : 1))
        << row;
    EXPECT_EQ(ea[i].chnOuter, eb[i].chnOuter) << row;
  }
  // Break rows, compared field by field in the same order.
  const TchnRows ca = readChnRows(a.ADO_CHNdef), cb = readChnRows(b.ADO_CHNdef);
  ASSERT_EQ(ca.size(), cb.size());
  for (std::size_t i = 0; i < ca.size(); ++i) {
    expectNear(ca[i].K2, cb[i].K2, 1e-6, "break K2");
    expectNear(ca[i].kin, cb[i].kin, 1e-6, "break kin");
    expectNear(ca[i].length, cb[i].length, 1e-6, "break length");
    EXPECT_EQ(ca[i].K2C, cb[i].K2C);
  }
  const TprofileRows pa = readProfileRows(a.ADO_i), pb = readProfileRows(b.ADO_i);
  ASSERT_EQ(pa.size(), pb.size());
  for (std::size_t i = 0; i < pa.size(); ++i) {
    expectNear(pa[i].Chainage, pb[i].Chainage, 1e-6, "grade point chainage");
    expectNear(pa[i].Height, pb[i].Height, 1e-6, "grade point height");
    // An absent radius is treated as 0, so a missing radius and a zero radius compare equal here.
    EXPECT_NEAR(pa[i].R.value_or(0), pb[i].R.value_or(0), 1e-6);
    expectNear(pa[i].CS, pb[i].CS, 1e-6, "CS");
  }
  // Samples 27 chainages from 5000 to 7529.8; the odd step of 97.3 lands the samples at varied
  // places along the grade lines and curves.
  for (double c = 5000; c < 7560; c += 97.3) {
    const auto h1 = a.profileHeight(false, c), h2 = b.profileHeight(false, c);
    ASSERT_EQ(h1.has_value(), h2.has_value());
    if (h1) {
      EXPECT_NEAR(*h1, *h2, 1e-6);
    }
  }
}

// The independent reader: Python's own XML parser and a numerical clothoid. 77: not available.
int pythonReadback(const std::string& xml, int elements, int equations, int pvis) {
  // The command passes the script, the XML path and the three expected counts as arguments; the
  // paths are single-quoted for the shell.
  const std::string cmd = python() + " '" + std::string(KVT_SOURCE_DIR) +
                          "/tests/road/landxml_readback.py' '" + xml + "' " +
                          std::to_string(elements) + " " + std::to_string(equations) + " " +
                          std::to_string(pvis);
  // When `command -v` cannot find the interpreter, the function returns 77, the same code the
  // caller treats as "not available".
  if (std::system(("command -v " + python() + " >/dev/null 2>&1").c_str()) != 0) return 77;
  // Returns the raw std::system status; on POSIX this is a wait status, so an exit code of e
  // appears as e·256.
  return std::system(cmd.c_str());
}

}  // namespace

TEST(LandXml, ExportImportRoundTrip) {
  // Each case gives the counts that the readback script is told to expect from the file.
  struct Case {
    const char* project;
    int elements, equations, pvis;
  };
  // Two curves with transitions, a break and a profile; a typed chain with transitions between
  // finite radii, a compound curve and a left curve.
  for (const Case& c : {Case{"two_curves_profile.rd", 9, 3, 4}, Case{"elements.rd", 11, 2, 0}}) {
    // Tags any failure inside the loop with the project's file name.
    SCOPED_TRACE(c.project);
    kvt::test::ScratchDir dir;
    TroadDM a;
    ASSERT_TRUE(a.openProject(kExamples + c.project).ok);
    const std::string xml = dir.file("road.xml");
    // The name mixes Chinese characters with '&' to test UTF-8 output and attribute escaping; a
    // fixed date and time make the header checkable.
    ASSERT_TRUE(a.exportLandXml(xml, "线路 A&B", {"2026-01-02", "03:04:05"}).ok);
    const std::string text = readFileBytes(xml);
    EXPECT_NE(text.find("name=\"线路 A&amp;B\""), std::string::npos);
    EXPECT_NE(text.find("date=\"2026-01-02\" time=\"03:04:05\""), std::string::npos);

    TroadDM b;
    const TroadRun r = b.importLandXml(xml);
    // runInfo[0] is streamed only when it exists.
    ASSERT_TRUE(r.ok) << (r.runInfo.empty() ? "" : r.runInfo[0]);
    // gtest evaluates the message only when the expectation fails, that is, only when runInfo is
    // non-empty, so indexing [0] is safe here.
    EXPECT_TRUE(r.runInfo.empty()) << r.runInfo[0];
    expectSameRoad(a, b);

    const int py = pythonReadback(xml, c.elements, c.equations, c.pvis);
    // Exit code 77 arrives either as a raw 77 or as the wait status 77·256 = 19712; both are
    // reported and not counted as failures.
    if (py == 77 * 256 || py == 77) {
      std::cout << "python3 not available: the LandXML file was not read back\n";
    } else {
      // Any other non-zero status means the script disagreed with the file.
      EXPECT_EQ(py, 0);
    }
  }
}

// b starts from an element-typed project; importing must clear its intersection-point table,
// switch it to the elements page and keep the road through save and reopen.
TEST(LandXml, ImportReplacesTheIntersectionPointDefinition) {
  kvt::test::ScratchDir dir;
  TroadDM a;
  ASSERT_TRUE(a.openProject(kExamples + "two_curves_profile.rd").ok);
  const std::string xml = dir.file("a.xml");
  ASSERT_TRUE(a.exportLandXml(xml, "a").ok);
  TroadDM b;
  ASSERT_TRUE(b.openProject(kExamples + "elements.rd").ok);
  ASSERT_TRUE(b.importLandXml(xml).ok);
  EXPECT_EQ(b.ado_RoadJD.storedRowCount(), 0);
  EXPECT_EQ(b.definitionPage(), TroadPage::elements);
  // saveProject returns the path it actually wrote, which is the path reopened here.
  const std::string rd = b.saveProject(dir.file("b.rd"));
  TroadDM c;
  ASSERT_TRUE(c.openProject(rd).ok);
  expectSameRoad(a, c);
}

// Files that cannot be read or converted name the file and the line and change nothing.
TEST(LandXml, BadFilesLeaveTheProjectAsItWas) {
  const std::string head =
      "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
      "version=\"1.2\" date=\"2026-01-01\" time=\"00:00:00\">\n<Alignments>\n"
      "<Alignment name=\"x\" length=\"100\" staStart=\"0\">\n<CoordGeom>\n";
  const std::string line = "<Line length=\"100\"><Start>0 0</Start><End>100 0</End></Line>\n";
  const std::string tail = "</CoordGeom>\n</Alignment>\n</Alignments>\n</LandXML>\n";
  struct Case {
    std::string text;
    const char* says;
  };
  // Cases: cut off inside an element, unsupported element, unsupported spiral type, a non-number
  // in Start, a negative radius, a root that is not LandXML, and an empty file.
  const Case cases[] = {
      {head + line + "<Line length=\"1\"><Start>0 0</Start>\n", "bad.xml:7:"},
      {head + line + "<IrregularLine><Start>0 0</Start><End>1 1</End></IrregularLine>\n" + tail,
       "bad.xml:7: 不支持的线元 IrregularLine"},
      {head + line +
           "<Spiral length=\"10\" radiusStart=\"INF\" radiusEnd=\"100\" rot=\"cw\" "
           "spiType=\"bloss\"><Start>100 0</Start><PI>105 0</PI><End>110 0.1</End></Spiral>\n" +
           tail,
       "bad.xml:7: 不支持的缓和曲线类型"},
      {head + "<Line length=\"100\"><Start>0 x</Start><End>100 0</End></Line>\n" + tail,
       "bad.xml:6: Start 的值不是数"},
      {head +
           "<Curve radius=\"-5\" rot=\"cw\"><Start>0 0</Start><Center>0 5</Center><End>5 5"
           "</End></Curve>\n" +
           tail,
       "bad.xml:6: 圆曲线半径须大于 0"},
      {"<root/>", "不是 LandXML 文件"},
      {"", "bad.xml:1: 不是正确的 XML 文件"},
  };
  for (const Case& c : cases) {
    kvt::test::ScratchDir dir;
    const std::string xml = dir.file("bad.xml");
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the import reads them.
    std::ofstream(xml, std::ios::binary) << c.text;
    TroadDM dm;
    // Each case reopens the example, so a failed case cannot affect the next one.
    ASSERT_TRUE(dm.openProject(kExamples + "two_curves_profile.rd").ok);
    const TelmRows before = readElmRows(dm.ado_elm);
    const TroadRun r = dm.importLandXml(xml);
    EXPECT_FALSE(r.ok) << c.says;
    ASSERT_FALSE(r.runInfo.empty());
    EXPECT_NE(r.runInfo.back().find(c.says), std::string::npos) << r.runInfo.back();
    EXPECT_EQ(readElmRows(dm.ado_elm).size(), before.size());
    // The example's 4 intersection-point rows and 4 grade points must still be there after the
    // refused import.
    EXPECT_EQ(dm.ado_RoadJD.storedRowCount(), 4);
    EXPECT_EQ(dm.ADO_i.storedRowCount(), 4);
  }
  TroadDM dm;
  // A path that cannot be opened is refused as well, even on an empty data module.
  EXPECT_FALSE(dm.importLandXml("/nonexistent/kvt/road.xml").ok);
}

TEST(LandXml, NothingToExport) {
  kvt::test::ScratchDir dir;
  TroadDM dm;
  // A fresh data module has no road, so the export is refused and no file may appear.
  const TroadRun r = dm.exportLandXml(dir.file("x.xml"), "x");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.xml")));
}

// A parabolic vertical curve of another program comes in as the circle of its radius.
TEST(LandXml, ParabolicVerticalCurveBecomesACircle) {
  const std::string text =
      "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">"
      "<Alignments><Alignment name=\"p\" length=\"2000\" staStart=\"0\"><CoordGeom>"
      "<Line><Start>0\t0</Start><End>\n2000  0\n</End></Line></CoordGeom>"
      "<Profile><ProfAlign name=\"p\"><PVI>0 100</PVI><ParaCurve length=\"200\">1000 110"
      "</ParaCurve><PVI>2000 100</PVI></ProfAlign></Profile></Alignment></Alignments></LandXML>";
  const TlandXmlRoad x = readLandXml(text, "p.xml");
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.profile.size(), 3u);
  // The grades go from +1 % to −1 %, so Δi = 0.02, and R = length/Δi = 200/0.02 = 10000.
  EXPECT_NEAR(*x.profile[1].R, 10000, 1e-9);
  // The only note is the conversion warning for the parabola.
  ASSERT_EQ(x.runInfo.size(), 1u);
  EXPECT_NE(x.runInfo[0].find("p.xml:3: 抛物线竖曲线"), std::string::npos) << x.runInfo[0];
  ASSERT_EQ(x.elm.size(), 1u);
  EXPECT_NEAR(*x.elm[0].S, 2000, 1e-12);  // the length from the points when not given
}

// Damaged copies of an exported file (cut short, bytes changed): every one is either read or
// refused with a reason, and what is read computes.
TEST(LandXml, DamagedCopiesAreReadOrRefused) {
  kvt::test::ScratchDir dir;
  TroadDM a;
  ASSERT_TRUE(a.openProject(kExamples + "two_curves_profile.rd").ok);
  const std::string xml = dir.file("road.xml");
  ASSERT_TRUE(a.exportLandXml(xml, "a").ok);
  const std::string text = readFileBytes(xml);
  std::vector<std::string> copies;
  // Cuts every text.size()/97+1 bytes, starting from the empty prefix, giving about 98 prefixes;
  // the +1 keeps the step positive for short texts.
  for (std::size_t cut = 0; cut < text.size(); cut += text.size() / 97 + 1)
    copies.push_back(text.substr(0, cut));
  std::uint32_t seed = 12345;
  // A fixed seed makes the damaged copies identical on every run; uint32 arithmetic wraps modulo
  // 2³², and the top 24 bits are used because the low bits of such a generator repeat quickly.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // XML syntax characters, number characters and a NUL, so that both parsing and number reading
  // get damaged.
  const char replacements[] = {'<', '>', '"', '-', '9', ' ', 'e', '\0', '.', 'x'};
  for (int k = 0; k < 200; ++k) {
    std::string c = text;
    // Up to three bytes change per copy; a position may be hit twice, or may receive its own
    // character.
    for (int j = 0; j < 3; ++j) c[next() % c.size()] = replacements[next() % sizeof(replacements)];
    copies.push_back(std::move(c));
  }
  int read = 0, refused = 0;
  for (const std::string& c : copies) {
    const TlandXmlRoad x = readLandXml(c, "d.xml");
    if (!x.ok) {
      ++refused;
      ASSERT_FALSE(x.runInfo.empty());
      continue;
    }
    ++read;
    // x is const, so the rows are copied before they are closed and recalculated in place.
    TelmRows rows = x.elm;
    closeElementChain(rows);
    recalcElementChain(rows, true, true);  // may refuse; must not crash
  }
  // Both outcomes must occur; otherwise the damage would not exercise both paths.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}
