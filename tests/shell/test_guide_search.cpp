// The guide's offline search: pages cut at their headings, and questions ranked to the
// section that answers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "../scratch_dir.h"
#include "shell/guide_search.h"

using namespace kvt::shell;

namespace {

const char* kLevelPage = R"(<!DOCTYPE html><html><head><title>水准 &amp; 高程</title></head>
<body><nav><a href="index.html">目录</a></nav>
<h1 id="水准">水准</h1>
<p>水准窗口平差水准网。</p>
<h2 id="闭合差">闭合差</h2>
<p>页面 <code>闭合差&amp;C</code> 列出每条路线的闭合差与限差&#65306;超限的一行显示为红色。</p>
<h3 id="x&quot;q">Fehler &lt;Grenze&gt;</h3><p>Text</p>
<h2 id="平差">平差</h2><p>按 <strong>平差</strong> 计算高程，闭合差不再出现。</p>
</body></html>)";

const char* kRoadPage = R"(<html><body><h1 id="线路">线路</h1><p>线路窗口。</p>
<h2 id="断链">断链</h2><p>页面 里程 填写断链：断前里程与断后里程。</p>
<h2 id="纵坡">纵坡</h2><p>变坡点与竖曲线半径。</p></body></html>)";

std::vector<GuideSection> fixture() {
  auto s = guideSections(kLevelPage, "level.html");
  for (auto& r : guideSections(kRoadPage, "road.html")) s.push_back(r);
  return s;
}

}  // namespace

TEST(GuideSections, CutAtHeadingsWithAnchorsTitlesAndPlainText) {
  const auto s = guideSections(kLevelPage, "level.html");
  ASSERT_EQ(s.size(), 5u);  // the nav text before the first heading is a section of its own
  EXPECT_EQ(s[0].anchor, "");
  EXPECT_EQ(s[0].text, "目录");
  EXPECT_EQ(s[1].anchor, "水准");
  EXPECT_EQ(s[2].title, "闭合差");
  EXPECT_EQ(s[2].text, "页面 闭合差&C 列出每条路线的闭合差与限差：超限的一行显示为红色。");
  EXPECT_EQ(s[3].anchor, "x\"q");
  EXPECT_EQ(s[3].title, "Fehler <Grenze>");
  EXPECT_EQ(s[4].text, "按 平差 计算高程，闭合差不再出现。");
  EXPECT_EQ(s[4].page, "level.html");
  // No headings: one section with the body's text.
  const auto plain = guideSections("<p>a<br>b</p>", "p.html");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].text, "a b");
  EXPECT_TRUE(guideSections("", "e.html").empty());
}

TEST(SearchGuide, BestSectionForEachQuestion) {
  const auto sections = fixture();
  const struct {
    const char* question;
    const char* target;
  } cases[] = {
      {"闭合差", "level.html#闭合差"},            // heading beats text mentions
      {"怎样计算闭合差？", "level.html#闭合差"},  // a sentence: found by its pairs
      {"断链", "road.html#断链"},
      {"断后里程", "road.html#断链"},
      {"FEHLER", "level.html#x\"q"},  // ASCII case ignored
      {"竖曲线 半径", "road.html#纵坡"},
      {"平差 高程", "level.html#平差"},  // both words beat one word many times
  };
  for (const auto& c : cases) {
    const auto hits = searchGuide(sections, c.question);
    ASSERT_FALSE(hits.empty()) << c.question;
    EXPECT_EQ(hits[0].target(), c.target) << c.question;
  }
  EXPECT_TRUE(searchGuide(sections, "贯通").empty());
  EXPECT_TRUE(searchGuide(sections, "  ？ ").empty());
  EXPECT_EQ(searchGuide(sections, "页面").size(), 2u);
  EXPECT_EQ(searchGuide(sections, "页面", 1).size(), 1u);
}

TEST(LoadGuide, ReadsChapterPagesButNotTheContents) {
  kvt::test::ScratchDir dir;
  std::ofstream(dir.file("index.html")) << "<h1 id=\"c\">目录</h1><p>闭合差 断链</p>";
  std::ofstream(dir.file("road.html")) << kRoadPage;
  std::ofstream(dir.file("notes.txt")) << "<h1>断链</h1>";
  const auto s = loadGuide(dir.str());
  ASSERT_EQ(s.size(), 3u);
  for (const auto& sec : s) EXPECT_EQ(sec.page, "road.html");
  EXPECT_TRUE(loadGuide(dir.file("none")).empty());
}

// With KVT_GUIDE_DIR naming a built guide (the guide's own test sets it), the questions
// land in the chapters that answer them.
TEST(BuiltGuide, QuestionsLandInTheirChapters) {
  const char* dir = std::getenv("KVT_GUIDE_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "KVT_GUIDE_DIR not set";
  const auto sections = loadGuide(dir);
  ASSERT_FALSE(sections.empty());
  const struct {
    const char* question;
    std::vector<std::string> pages;
  } cases[] = {
      {"闭合差", {"level.html", "plane.html", "gnss.html"}},
      {"断链", {"road.html"}},
      {"贯通", {"breakthrough.html"}},
      {"超挖", {"tunnel.html"}},
  };
  for (const auto& c : cases) {
    const auto hits = searchGuide(sections, c.question);
    ASSERT_FALSE(hits.empty()) << c.question;
    EXPECT_NE(std::find(c.pages.begin(), c.pages.end(), hits[0].section.page), c.pages.end())
        << c.question << " -> " << hits[0].target();
  }
}
