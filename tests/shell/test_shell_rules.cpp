// Module kinds by file name, save-dialog names, history, options and pane positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "shell/app_options.h"
#include "shell/history.h"
#include "shell/module_kinds.h"
#include "shell/version_page.h"

using namespace kvt::shell;

// The kind comes from the extension of the last path part, with either slash as separator and in
// any letter case; the cases expect trailing blanks to be ignored ("a.tm  " is a map) and anything
// without a claimed extension, such as "netPXY", "a.xga" or "dir.ga/readme", to fall to the tools
// kind.
TEST(ModuleKinds, FileNamePicksKindInAnyLetterCase) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"net.in2", kindPlane},
      {"NET.IN2", kindPlane},
      {"a/b/net.Xy", kindPlane},
      {"p.pxy", kindPlane},
      {"x.ga", kindGPS},
      {"x.GA", kindGPS},
      {"v.vct", kindGPS},
      {"h.htr", kindLevel},
      {"obs.In1", kindLevel},
      {"r.rd", kindRoad},
      {"R.RD", kindRoad},
      {"t.tte", kindBreakthrough},
      {"T.TTE", kindBreakthrough},
      {"s.tp", kindSection},
      {"s.Tp", kindSection},
      {"m.tm", kindMap},
      {"M.TM", kindMap},
      {"notes.txt", kindTools},
      {"数据.dat", kindTools},
      {"README", kindTools},
      {"dir.ga/readme", kindTools},
      {"C:\\w\\net.IN2", kindPlane},
      {"netPXY", kindTools},
      {"a.xga", kindTools},
      {"a.tm  ", kindMap},
  };
  for (const auto& c : cases) EXPECT_EQ(kindForFile(c.name), c.kind) << c.name;
  // An empty or all-blank name gives -1, not the tools kind.
  EXPECT_EQ(kindForFile(""), -1);
  EXPECT_EQ(kindForFile("   "), -1);
}

TEST(ModuleKinds, EveryClaimedExtensionMapsBackToItsKind) {
  for (const auto& k : moduleKinds()) {
    // A kind's index is its position in moduleKinds(), so a kind number can index the table
    // directly; an extension claimed by two kinds would map back to the wrong index and fail the
    // inner check.
    EXPECT_EQ(k.index, &k - moduleKinds().data());
    for (const auto& e : k.extensions) EXPECT_EQ(kindForFile("f." + e), k.index) << e;
  }
}

// Entries are numbered from 1. Entries 1 to 7 force their own extension and replace a typed one,
// but only in the last path part ("/d/a.b/net" keeps its dot). Entry 8 keeps the typed name as it
// is. Entry 9 adds the given extension, with or without its dot, only when the name has none. An
// empty typed name stays empty.
TEST(SaveDialog, FilterEntryFixesTheExtension) {
  const struct {
    const char* typed;
    int entry;
    const char* ext;
    const char* want;
  } cases[] = {
      {"/d/net", 1, ".GA", "/d/net.GA"},
      {"/d/net.old", 1, ".GA", "/d/net.GA"},
      {"/d/net", 2, ".pxy", "/d/net.pxy"},
      {"/d/a.b/net", 3, "", "/d/a.b/net.htr"},
      {"n.x", 4, "", "n.RD"},
      {"n", 5, "", "n.tp"},
      {"n", 6, "", "n.tm"},
      {"n.dat", 7, ".txt", "n.txt"},
      {"t.Xml", 8, ".txt", "t.Xml"},
      {"t", 8, ".txt", "t"},
      {"t", 9, ".txt", "t.txt"},
      {"t", 9, "txt", "t.txt"},
      {"t.csv", 9, ".txt", "t.csv"},
      {"", 1, ".GA", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(savedFileName(c.typed, c.entry, c.ext), c.want) << c.typed << " " << c.entry;
  EXPECT_EQ(projectFileFilter().size(), 9u);
  // The extension may come with or without its dot, and one no entry claims, such as ".zip", maps
  // to the last entry, 9.
  EXPECT_EQ(filterEntryForExtension(".txt"), 7);
  EXPECT_EQ(filterEntryForExtension("GA"), 1);
  EXPECT_EQ(filterEntryForExtension(".xml"), 8);
  EXPECT_EQ(filterEntryForExtension(".zip"), 9);
}

// Each test gets a folder named from the run's random seed and the test's name; it is removed in
// SetUp to clear what an earlier run left, and it is not created, so saving must make it.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kvt_hist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(HistoryFile, MoveToTopKeepsOneOccurrenceAndRoundTrips) {
  THistory h;
  h.moveToTop("/a/one.GA");
  h.moveToTop("/a/two.pxy");
  h.moveToTop("/a/测量.htr");
  // Moving a path that is already listed removes its old place, so it appears once at the top; the
  // blank path on the next line is not added.
  h.moveToTop("/a/one.GA");
  h.moveToTop("  ");
  EXPECT_EQ(h.entries(), (std::vector<std::string>{"/a/one.GA", "/a/测量.htr", "/a/two.pxy"}));
  // menuEntries(n) gives the first n entries, and none for 0.
  EXPECT_EQ(h.menuEntries(2), (std::vector<std::string>{"/a/one.GA", "/a/测量.htr"}));
  EXPECT_TRUE(h.menuEntries(0).empty());

  // Neither dir nor "sub" exists yet, so save has to create the missing folders.
  const std::string file = (dir / "sub" / THistory::fileName).string();
  h.save(file);
  THistory back;
  back.load(file);
  EXPECT_EQ(back.entries(), h.entries());

  // remove reports whether a matching entry was there, so a second remove of the same path gives
  // false.
  EXPECT_TRUE(back.remove("/a/测量.htr"));
  EXPECT_FALSE(back.remove("/a/测量.htr"));
  EXPECT_EQ(back.entries().size(), 2u);
}

TEST_F(HistoryFile, MissingFileIsEmptyAndCrLfBlankLinesAreSkipped) {
  THistory h;
  h.moveToTop("x");
  // Loading replaces the entries: a missing file leaves the list empty and drops the "x" added
  // before.
  h.load((dir / "none.txt").string());
  EXPECT_TRUE(h.entries().empty());

  std::filesystem::create_directories(dir);
  // Binary mode keeps the CR bytes in the file, so load itself must strip them and skip lines that
  // are empty or all blanks.
  std::ofstream((dir / "h.txt").string(), std::ios::binary)
      << "C:\\p\\a.GA\r\n\r\n  \r\nC:\\p\\b.rd\r\n";
  h.load((dir / "h.txt").string());
  EXPECT_EQ(h.entries(), (std::vector<std::string>{"C:\\p\\a.GA", "C:\\p\\b.rd"}));
  // The file-name part is cut at the last slash of either kind.
  EXPECT_EQ(fileNamePart("C:\\p\\b.rd"), "b.rd");
  EXPECT_EQ(fileNamePart("/p/q/测量.GA"), "测量.GA");
}

TEST(Options, DefaultsRoundTripThroughStoredTexts) {
  TappOptions defaults;
  std::map<std::string, std::string> store;
  // Options become name-and-text pairs: booleans as "1", numbers in their shortest form.
  for (auto& [k, v] : optionsToValues(defaults)) store[k] = v;
  EXPECT_EQ(store.at("historyFileSum"), "15");
  EXPECT_EQ(store.at("recordHistFile"), "1");
  EXPECT_EQ(store.at("outTextSpaceStr"), "\t");
  EXPECT_EQ(store.at("ScrMapScale"), "20");
  EXPECT_EQ(store.at("versionPageUrl"), "");

  TappOptions changed;
  changed.historyFileSum = 3;
  changed.ScrMapScale = 2.5;
  changed.autochkUpdate = false;
  changed.outTextSpaceStr = ",";
  for (auto& [k, v] : optionsToValues(changed)) store[k] = v;
  // optionsFromValues asks the callback for each name and returns the names it had no value for;
  // the store holds every name here, so nothing is absent.
  TappOptions back;
  auto absent = optionsFromValues(
      [&](const std::string& n) -> std::optional<std::string> {
        auto it = store.find(n);
        if (it == store.end()) return std::nullopt;
        return it->second;
      },
      back);
  EXPECT_TRUE(absent.empty());
  EXPECT_TRUE(back == changed);
  EXPECT_FALSE(back == defaults);
}

TEST(Options, AbsentOrUnreadableValuesKeepDefaults) {
  // "x7" is not a number, "maybe" not a boolean, "1e400" overflows a double and "2.5" is no whole
  // number, so those options keep their defaults; " 3 " is read as 3 despite its blanks.
  const std::map<std::string, std::string> store = {
      {"AutoCadOutType", "x7"},  {"recordHistFile", "maybe"}, {"ScrMapScale", "1e400"},
      {"historyFileSum", "2.5"}, {"wordSpeedUp", "TRUE"},     {"netTimeoutMs", " 3 "}};
  TappOptions o;
  auto absent = optionsFromValues(
      [&](const std::string& n) -> std::optional<std::string> {
        auto it = store.find(n);
        if (it == store.end()) return std::nullopt;
        return it->second;
      },
      o);
  EXPECT_EQ(o.AutoCadOutType, 0);
  EXPECT_TRUE(o.recordHistFile);
  EXPECT_EQ(o.ScrMapScale, 20);
  EXPECT_EQ(o.historyFileSum, 15);
  EXPECT_TRUE(o.wordSpeedUp);
  EXPECT_EQ(o.netTimeoutMs, 3);
  // Only names missing from the store are reported; unreadable values that were present are not
  // counted as absent.
  EXPECT_EQ(absent.size(), optionsToValues(o).size() - store.size());
}

TEST(Options, NamesMatchWithoutLetterCase) {
  const std::vector<std::string> stored = {"CoorDecNum", "lastitem", "Other"};
  // The stored spelling is returned, and a prefix of a name is no match.
  EXPECT_EQ(findNameNoCase(stored, "coorDecNum"), "CoorDecNum");
  EXPECT_EQ(findNameNoCase(stored, "LASTITEM"), "lastitem");
  EXPECT_EQ(findNameNoCase(stored, "coorDecNu"), std::nullopt);
  EXPECT_EQ(moduleOptionsGroup("GPS"), "GPS/options");
}

// From bottom the position moves to left, then right, then back to bottom.
TEST(Options, PanePositionCyclesBottomLeftRight) {
  int pos = paneBottom;
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    pos = nextPanePos(pos);
    seen.push_back(panePanelText(pos));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"信息栏:左", "信息栏:右", "信息栏:底", "信息栏:左"}));
}

TEST(Options, SeparatorChoicesMapBothWays) {
  for (int i = 0; i < static_cast<int>(separatorChoices().size()); ++i)
    EXPECT_EQ(choiceForSeparator(separatorForChoice(i)), i);
  EXPECT_EQ(choiceForSeparator("|"), -1);
  EXPECT_EQ(effectiveSeparator(""), ",");
  EXPECT_EQ(effectiveSeparator("\t"), "\t");
}

// The version is read after "KVT_Ver", and each marker's text runs from its tag to "-->", keeping
// leading blanks (" kvt.rar").
TEST(VersionPage, MarkersAndLabel) {
  const std::string page =
      "<html>KVT_Ver3.800 <!--FH新版本:--> <!--BA kvt.rar--><!--CLICK点击下载新版本-->";
  const VersionPage p = parseVersionPage(page);
  EXPECT_EQ(p.version, "3.800");
  EXPECT_EQ(p.prefix, "新版本:");
  EXPECT_EQ(p.baText, " kvt.rar");
  EXPECT_EQ(p.hint, "点击下载新版本");
  const VersionLabel l = versionLabel(p);
  EXPECT_TRUE(l.newer);
  EXPECT_EQ(l.text, "新版本:3.800");
  // The tag is the version times 10000: 3.800 gives 38000.
  EXPECT_EQ(l.tag, 38000);

  // A version equal to 3.721, a shorter "3.7", letters, or no version at all all count as not
  // newer.
  for (const char* older : {"KVT_Ver3.721", "KVT_Ver3.7", "KVT_Verabcde", "nothing here"}) {
    const VersionLabel o = versionLabel(parseVersionPage(older));
    EXPECT_FALSE(o.newer) << older;
    EXPECT_EQ(o.text, "本机软件已是当前最新版");
  }
  // A marker without its end is cut at 80 characters.
  const VersionPage longp = parseVersionPage("<!--FH" + std::string(200, 'x'));
  EXPECT_EQ(longp.prefix.size(), 80u);
  EXPECT_EQ(aboutVersionText(2026), "Version3.721(2008-2026)");
}
