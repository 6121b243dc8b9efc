/*
 * Tests the export of surveyed grid points: conversion to latitude and longitude, GPX and OVI
 * text, and web-map pages and links built from the points. Conversion results are compared with
 * PROJ's invproj, and exported files are checked by xmllint and gpsbabel. Each of these tools is
 * run through the shell, and a test skips or leaves out a check when its tool cannot be run. Every
 * file a test writes goes into a scratch directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "geodesy/map_coords.h"
#include "graphics/point_export.h"
#include "graphics/web_map.h"

using namespace kvt;

namespace {

// True only when the probe command exits with status 0; its output is discarded, so a missing tool
// gives false rather than an error.
bool haveTool(const std::string& probe) {
  return std::system((probe + " > /dev/null 2>&1").c_str()) == 0;
}

// Returns the command's whole standard output, read in 4096-byte chunks. Standard error is not
// captured. If popen fails, the result is empty.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Binary mode writes newlines unchanged, so the external tools read exactly the text under test.
void spit(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

const std::vector<TgridPoint> kGrid = {
    {"GP1", 3300000.0, 500000.0},
    {"GP2", 3400123.4567, 612345.6789},
    {"GP3", 2500000.0, 380000.25},
    {"GP4", 4500000.0, 250000.0},
};

// Latitude and longitude of the grid points by PROJ's invproj for a transverse Mercator of
// scale 1 on the central meridian 107.5 (107°30') with 500 km false easting on `ellps`.
std::vector<std::pair<double, double>> invprojLatLon(const std::vector<TgridPoint>& pts,
                                                     const std::string& ellps) {
  test::ScratchDir dir;
  std::string input;
  // Six decimals per coordinate, one point per line.
  for (const TgridPoint& p : pts) input += fmtNum(1, 6, p.y) + " " + fmtNum(1, 6, p.x) + "\n";
  spit(dir.file("in.txt"), input);
  const std::string out = run("invproj -f %.12f +proj=tmerc +lon_0=107.5 +k=1 +x_0=500000 " +
                              ellps + " " + dir.file("in.txt"));
  std::vector<std::pair<double, double>> ll;
  for (const std::string& line : splitStr(out, "\n")) {
    const TStrings f = splitStr(line, "\t");
    // Lines with fewer than two tab fields, such as the final empty line, are skipped. A point
    // invproj fails to convert therefore shows up as a size mismatch at the callers' ASSERT_EQ.
    if (f.size() >= 2) ll.emplace_back(txtToFloat(f[1]), txtToFloat(f[0]));
  }
  return ll;
}

}  // namespace

TEST(PointExport, LatitudesAndLongitudesAgreeWithInvproj) {
  if (!haveTool("invproj")) GTEST_SKIP() << "PROJ's invproj is not installed";
  const TexportCoordSys sys;  // 国家2000椭球, 107.3, 500 km, height 0
  std::vector<TgeoPoint> geo;
  std::string why;
  // ASSERT rather than EXPECT, because geo cannot be indexed when the conversion fails.
  ASSERT_TRUE(gridToGeographic(kGrid, sys, geo, &why)) << why;
  const auto ref = invprojLatLon(kGrid, "+ellps=GRS80");
  ASSERT_EQ(ref.size(), kGrid.size());
  for (std::size_t i = 0; i < kGrid.size(); ++i) {
    EXPECT_EQ(geo[i].name, kGrid[i].name);
    // A tolerance of 1e-8 degrees is about 1.1 mm on the ground (1e-8 × 111 km).
    EXPECT_NEAR(geo[i].lat, ref[i].first, 1e-8) << kGrid[i].name;
    EXPECT_NEAR(geo[i].lon, ref[i].second, 1e-8) << kGrid[i].name;
  }
}

// On a raised projection surface the longitude is that of the raised ellipsoid's grid (the
// way through geocentric coordinates keeps the meridian).
TEST(PointExport, ProjectionHeightKeepsTheRaisedGridsLongitude) {
  if (!haveTool("invproj")) GTEST_SKIP() << "PROJ's invproj is not installed";
  TexportCoordSys sys;
  sys.prjHeight = 1500;
  std::vector<TgeoPoint> geo, flat;
  ASSERT_TRUE(gridToGeographic(kGrid, sys, geo));
  ASSERT_TRUE(gridToGeographic(kGrid, TexportCoordSys{}, flat));
  // The raised ellipsoid keeps GRS80's flattening. Its semi-major axis grows by the projection
  // height: 6378137 + 1500 = 6379637.
  const auto ref = invprojLatLon(kGrid, "+a=6379637 +rf=298.257222101");
  ASSERT_EQ(ref.size(), kGrid.size());
  for (std::size_t i = 0; i < kGrid.size(); ++i) {
    EXPECT_NEAR(geo[i].lon, ref[i].second, 1e-8) << kGrid[i].name;
    // Latitude must move by more than 1e-6 degrees from the unraised result, which shows that
    // prjHeight is applied.
    EXPECT_GT(std::fabs(geo[i].lat - flat[i].lat), 1e-6) << kGrid[i].name;  // it does matter
  }
}

TEST(PointExport, UnusableSystemsAndPointsAreRefused) {
  std::vector<TgeoPoint> geo{{"keep", 1, 2}};
  std::string why;
  TexportCoordSys sys;
  sys.centralMeridian = std::nan("");
  EXPECT_FALSE(gridToGeographic(kGrid, sys, geo, &why));
  // The system is reset to defaults first, so each refusal comes from one bad field only.
  sys = {};
  sys.ellipsoid = "火星椭球";
  EXPECT_FALSE(gridToGeographic(kGrid, sys, geo, &why));
  // 2000 km east of the central meridian is far outside the zone.
  EXPECT_FALSE(gridToGeographic({{"far", 3300000, 2500000}}, TexportCoordSys{}, geo, &why));
  // The failure message names the offending point.
  EXPECT_NE(why.find("far"), std::string::npos);
  EXPECT_FALSE(gridToGeographic({{"nan", std::nan(""), 1}}, TexportCoordSys{}, geo, &why));
  ASSERT_EQ(geo.size(), 1u);  // nothing converted
  EXPECT_EQ(geo[0].name, "keep");
}

// Expected escaping: the five XML specials become entities, non-ASCII text and tab pass through, a
// control byte is dropped, and a byte that is not valid UTF-8 is replaced.
TEST(PointExport, XmlEscapeTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A&B", "A&amp;B"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"中文", "中文"},
      {"a\x01"
       "b",
       "ab"},
      {"t\tx", "t\tx"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

TEST(PointExport, GpxIsReadByXmllintAndGpsbabel) {
  const std::vector<TgeoPoint> pts = {{"A&B", 29.818554517, 107.5},
                                      {"<桩>1", 30.1234567, 108.7654321},
                                      {"q\"'x", -12.5, -77.25},
                                      {"ctl\x01z", 0, 0}};
  const std::string gpx = gpxText(pts);
  EXPECT_EQ(gpx.substr(0, gpx.find('\n')),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>");
  // Coordinates are written with six decimals, so 29.818554517 becomes 29.818555.
  EXPECT_NE(gpx.find("<wpt lat=\"29.818555\" lon=\"107.500000\"><name>A&amp;B</name>"
                     "<sym>Waypoint</sym></wpt>\n"),
            std::string::npos);
  test::ScratchDir dir;
  const std::string file = dir.file("points.gpx");
  spit(file, gpx);
  // The well-formedness check is optional. A missing gpsbabel skips the rest of the test instead.
  if (haveTool("xmllint --version")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
  }
  if (!haveTool("gpsbabel -V")) GTEST_SKIP() << "gpsbabel is not installed";
  // In gpsbabel's tab-separated output, field 1 is the name, field 7 the latitude and field 8 the
  // longitude. The 6e-7 tolerance covers rounding to six decimals, which is at most 5e-7.
  const std::string out = run("gpsbabel -i gpx -f '" + file + "' -o tabsep -F - 2>/dev/null");
  const TStrings lines = splitStr(out, "\n");
  std::vector<TStrings> rows;
  for (const std::string& l : lines)
    if (!l.empty()) rows.push_back(splitStr(l, "\t"));
  ASSERT_EQ(rows.size(), pts.size());
  const char* names[] = {"A&B", "<桩>1", "q\"'x", "ctlz"};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    ASSERT_GT(rows[i].size(), 8u);
    EXPECT_EQ(rows[i][1], names[i]);
    EXPECT_NEAR(txtToFloat(rows[i][7]), pts[i].lat, 6e-7);
    EXPECT_NEAR(txtToFloat(rows[i][8]), pts[i].lon, 6e-7);
  }
}

// Longitude comes before latitude. A newline in a name becomes a space, so each point stays on one
// line.
TEST(PointExport, OviLines) {
  EXPECT_EQ(oviText({{"GP1", 29.8185545, 107.5}, {"a\nb", -1, -2}}),
            "GP1 107.500000 29.818555 0  2 1 \na b -2.000000 -1.000000 0  2 1 \n");
}

TEST(WebMap, EscapesTable) {
  struct Case {
    const char* in;
    const char* html;
    const char* js;
    const char* url;
  } cases[] = {
      {"A&B", "A&amp;B", "A\\u0026B", "A%26B"},
      {"<script>", "&lt;script&gt;", "\\u003Cscript\\u003E", "%3Cscript%3E"},
      {"\"'\\", "&quot;&#39;\\", "\\u0022\\u0027\\u005C", "%22%27%5C"},
      {"中 1", "中 1", "中 1", "%E4%B8%AD%201"},
      {"a\nb\xE2\x80\xA8", "a\nb\xE2\x80\xA8", "a\\u000Ab\\u2028", "a%0Ab%E2%80%A8"},
      {"-_.~", "-_.~", "-_.~", "-_.~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(htmlEscape(c.in), c.html) << c.in;
    EXPECT_EQ(jsEscape(c.in), c.js) << c.in;
    EXPECT_EQ(urlEncode(c.in), c.url) << c.in;
  }
}

// Without settings the page loads no script and links nowhere. It names the missing setting
// instead, and the point's name appears only HTML-escaped inside a table cell.
TEST(WebMap, PageWithoutSettingsListsThePointsAndFetchesNothing) {
  const std::vector<TgeoPoint> pts = {{"</script><b>x&", 30, 107.5}};
  const std::string page = baiduMapPage(pts, {});
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);
  EXPECT_NE(page.find("webmap/baiduScriptUrl"), std::string::npos);
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);  // the name never ends the script
  EXPECT_NE(page.find("<td>&lt;/script&gt;&lt;b&gt;x&amp;</td>"), std::string::npos);
  EXPECT_EQ(amapMarkerLink(pts, {}), "");
  EXPECT_EQ(amapLinkPage(pts, {}).find("href"), std::string::npos);
}

// The key is URL-encoded into {key}, giving k%26y. The whole URL is then HTML-escaped in the src
// attribute, which turns & into &amp;.
TEST(WebMap, PageWithSettingsHasTheScriptAndBd09Markers) {
  TwebMapSettings s;
  s.baiduScriptUrl = "https://maps.example/api?v=3.0&ak={key}";
  s.baiduKey = "k&y";
  const std::vector<TgeoPoint> pts = {{"P1", 30, 107.5}, {"P2", 30.001, 107.501}};
  const std::string page = baiduMapPage(pts, s);
  EXPECT_NE(page.find("src=\"https://maps.example/api?v=3.0&amp;ak=k%26y\""), std::string::npos);
  // Markers carry BD-09 coordinates, written y first and then x, with eight decimals.
  const Tcoor_2 bd = TmapCoords::wgs84_bd09(30, 107.5);
  EXPECT_NE(page.find("[" + fmtNum(1, 8, bd.y) + ", " + fmtNum(1, 8, bd.x) + ", \"P1\"]"),
            std::string::npos);
  EXPECT_NE(page.find("centerAndZoom(new BMap.Point(pts[0][0], pts[0][1]), 15)"),
            std::string::npos);
  EXPECT_NE(page.find("new BMap.Size(20, -10)"), std::string::npos);
  EXPECT_NE(page.find("enableScrollWheelZoom"), std::string::npos);
}

TEST(WebMap, MarkerLinkHoldsAtMostTenGcjPoints) {
  TwebMapSettings s;
  s.amapMarkerUrl = "https://uri.example/marker?markers=";
  std::vector<TgeoPoint> pts;
  for (int i = 0; i < 12; ++i)
    pts.push_back({"P" + std::to_string(i) + "&|,", 30 + i * 0.01, 107.5});
  const std::string link = amapMarkerLink(pts, s);
  ASSERT_EQ(link.rfind(s.amapMarkerUrl, 0), 0u);
  const std::string markers = link.substr(s.amapMarkerUrl.size());
  EXPECT_EQ(markers.find_first_of("&|,<> "), std::string::npos);  // all encoded
  // The count starts at 1 because n markers are joined by n−1 encoded "|" (%7C) separators. Twelve
  // points must yield exactly kMaxLinkPoints markers.
  std::size_t count = 1;
  for (std::size_t p = markers.find("%7C"); p != std::string::npos; p = markers.find("%7C", p + 1))
    ++count;
  EXPECT_EQ(count, kMaxLinkPoints);
  const Tcoor_2 g = TmapCoords::wgs84_gcj02(30, 107.5);
  // The first marker is GCJ-02 y, x and the name, encoded as one piece. The expected name shows
  // that "|" and "," in a name do not reach the link as typed.
  EXPECT_EQ(markers.rfind(urlEncode(fmtNum(1, 6, g.y) + "," + fmtNum(1, 6, g.x) + ",P0& "), 0), 0u);
  const std::string page = amapLinkPage(pts, s);
  EXPECT_NE(page.find("（限10个点）"), std::string::npos);
  EXPECT_NE(page.find("href=\"https://uri.example/marker?markers="), std::string::npos);
}

// Whatever the names hold, the page parses as HTML and its script holds no "</" that would end
// it early.
TEST(WebMap, PagesParseWhateverTheNames) {
  // Names crafted to close the script, break string quoting or split lines.
  const std::vector<TgeoPoint> pts = {{"</script><script>alert(1)</script>", 30, 107.5},
                                      {"a\"b'c\\d&e<f>g", 30.1, 107.6},
                                      {"line\nbreak\xE2\x80\xA8", 30.2, 107.7}};
  TwebMapSettings s;
  s.baiduScriptUrl = "https://maps.example/api?a=1&b=\"{key}\"";
  s.baiduKey = "\"><script>";
  s.amapMarkerUrl = "https://uri.example/m?markers=";
  for (const std::string& page :
       {baiduMapPage(pts, s), baiduMapPage(pts, {}), amapLinkPage(pts, s)}) {
    const std::size_t open = page.find("<script type=\"text/javascript\">");
    if (open != std::string::npos) {
      const std::size_t body = open + 31, close = page.find("</script>", body);
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(page.substr(body, close - body).find("</"), std::string::npos);
      // Any later "<script" could only come from a name that escaped escaping.
      EXPECT_EQ(page.find("<script", close), std::string::npos);  // no script of a name's
    }
    // HTML parsing is checked only when xmllint is present. The script checks above always run.
    if (!haveTool("xmllint --version")) continue;
    test::ScratchDir dir;
    spit(dir.file("page.html"), page);
    EXPECT_EQ(
        std::system(("xmllint --html --noout '" + dir.file("page.html") + "' 2>/dev/null").c_str()),
        0);
  }
}

TEST(WebMap, SettingsReadBackAndMissingOnesAreWrittenEmpty) {
  // An in-memory store stands in for stored settings; read reports a missing name as nullopt.
  std::map<std::string, std::string> store;
  auto read = [&](const std::string& n) -> std::optional<std::string> {
    const auto it = store.find(n);
    if (it == store.end()) return std::nullopt;
    return it->second;
  };
  auto write = [&](const std::string& n, const std::string& v) { store[n] = v; };
  // A first start: every name is written, empty, for the user to fill in.
  TwebMapSettings s{"x", "y", "z"};
  s.readStored(read, write);
  EXPECT_EQ(s, TwebMapSettings{});
  ASSERT_EQ(store.size(), 3U);
  for (const auto& [name, value] : TwebMapSettings{}.storedValues()) {
    EXPECT_EQ(store.count(name), 1U) << name;
    EXPECT_TRUE(store[name].empty());
  }
  // Values the user set come back as typed, spaces and "{key}" included.
  const TwebMapSettings set{"https://map.example/api?ak={key}", " k 1 ", "https://m.example/?p="};
  for (const auto& [name, value] : set.storedValues()) store[name] = value;
  TwebMapSettings back;
  // This writer fails the test on any call, so it proves that nothing is written back when every
  // name is already stored.
  back.readStored(
      read, [](const std::string& n, const std::string&) { ADD_FAILURE() << "written: " << n; });
  EXPECT_EQ(back, set);
}
