#include <gtest/gtest.h>

#include <cmath>

#include "storage/project_file.h"
#include "storage/table_xml.h"
#include "storage/xml_helper.h"
#include "storage_test_util.h"

using namespace kvt;
using kvt::test::ScratchDir;

namespace {

Table points() {
  Table t("ADO_point", {stringField("name", 24, "点名"), realField("x"), realField("y"),
                        realField("mx", "mx(mm)"), integerField("num"), boolField("pf", "拟稳点"),
                        dateTimeField("at"), stringField("note", 0)});
  t.setFieldVisible(t.fieldIndex("num"), false);
  t.setFieldWidth(0, 12);
  const auto row = [&t](const char* name, double x, double y) {
    t.append();
    t.setText("name", name);
    t.setValue("x", x);
    t.setValue("y", y);
    t.post();
  };
  row("GPS01", 3456789.0123, 512345.6789);
  row("隧道进口", 0.1, -0.0);
  row("a&b<c>\"d'", 1e-300, 1.7976931348623157e308);
  t.first();
  t.setValue("num", 7);
  t.setValue("pf", true);
  t.setValue("at", makeDateTime(2024, 5, 6, 7, 8, 9, 10));
  t.setText("note", "");  // empty text, not null
  t.post();
  t.last();
  t.setText("note", "  两端空格 \t");
  t.post();
  return t;
}

// The points as a project holds them: every number within what a project may hold.
Table projectPoints() {
  Table t = points();
  t.last();
  t.setValue("y", 987654321098.7654);
  t.post();
  return t;
}

void expectSameRows(const Table& a, const Table& b) {
  ASSERT_EQ(a.storedRowCount(), b.storedRowCount());
  ASSERT_EQ(a.fieldCount(), b.fieldCount());
  for (int r = 0; r < a.storedRowCount(); ++r)
    for (int f = 0; f < a.fieldCount(); ++f) {
      const Value& x = a.storedValue(r, f);
      const Value& y = b.storedValue(r, f);
      ASSERT_EQ(x.index(), y.index()) << "row " << r << " field " << a.field(f).name;
      if (const auto* d = std::get_if<double>(&x)) {
        ASSERT_EQ(std::signbit(*d), std::signbit(std::get<double>(y)));
      }
      ASSERT_EQ(x, y) << "row " << r << " field " << a.field(f).name;
    }
}

}  // namespace

TEST(TableXml, PersistedFormKeepsEveryValueFieldAndRow) {
  Table t = points();
  t.setSort("x DESC");
  t.setFilter("pf", [](const RowRef& r) { return !isNull(r.value("pf")); });
  ASSERT_EQ(t.rowCount(), 1);
  const std::string xml = tableToXml(t);
  EXPECT_NE(xml.find("formatVersion=\"1\""), std::string::npos);

  const Table back = tableFromXml(xml, nullptr, "mem");
  EXPECT_EQ(back.name(), "ADO_point");
  EXPECT_EQ(back.storedRowCount(), 3);  // the filter does not hide rows from saving
  expectSameRows(t, back);
  EXPECT_EQ(back.sort(), "x DESC");
  for (int f = 0; f < t.fieldCount(); ++f) {
    EXPECT_EQ(back.field(f).name, t.field(f).name);
    EXPECT_EQ(back.field(f).type, t.field(f).type);
    EXPECT_EQ(back.field(f).size, t.field(f).size);
    EXPECT_EQ(back.field(f).label, t.field(f).label);
    EXPECT_EQ(back.field(f).visible, t.field(f).visible);
    EXPECT_EQ(back.field(f).width, t.field(f).width);
  }
  if (kvt::test::haveXmllint()) {
    EXPECT_TRUE(kvt::test::xmllintAccepts(xml));
  }
}

TEST(TableXml, LoadingIntoAModuleTableKeepsItsStructure) {
  const Table saved = points();
  const std::string xml = tableToXml(saved);
  // The module's table of a later version: a field more, labels of its own, x as text.
  Table module("ADO_point", {stringField("NAME", 24, "名称"), stringField("x", 8), realField("y"),
                             realField("H")});
  const Table loaded = tableFromXml(xml, &module, "mem");
  EXPECT_EQ(loaded.field(0).label, "名称");
  EXPECT_EQ(loaded.fieldIndex("H"), 3);
  EXPECT_GE(loaded.fieldIndex("mx"), 4);  // fields only the file has are kept
  EXPECT_EQ(loaded.cellText(0, 0), "GPS01");
  EXPECT_EQ(loaded.cellText(0, 1), "3456789.");  // converted to the module's type and size
  EXPECT_TRUE(isNull(loaded.cell(0, 3)));
}

TEST(TableXml, NewerFormatsAndOtherDocumentsAreRefused) {
  const std::string xml = tableToXml(points());
  std::string newer = xml;
  newer.replace(newer.find("formatVersion=\"1\""), 17, "formatVersion=\"2\"");
  EXPECT_THROW(tableFromXml(newer, nullptr, "t.xml"), XmlError);
  EXPECT_THROW(tableFromXml("<a/>", nullptr, "t.xml"), XmlError);
  EXPECT_THROW(tableFromXml("not xml", nullptr, "t.xml"), XmlError);
  EXPECT_THROW(tableFromXml("<t datatype=\"dataset\"/>", nullptr, "t.xml"),
               XmlError);  // no field list

  ScratchDir dir;
  Table target = points();
  kvt::test::spit(dir.file("bad.xml"), newer);
  EXPECT_THROW(loadTableFile(dir.file("bad.xml"), target), XmlError);
  EXPECT_EQ(target.storedRowCount(), 3);  // left as it was
  saveTableFile(target, dir.file("good.xml"));
  Table other("x");
  loadTableFile(dir.file("good.xml"), other);
  expectSameRows(target, other);
}

TEST(Project, SaveAndOpenRoundTrip) {
  ScratchDir dir;
  Table pts = projectPoints();
  Table dirs("ADO_Direction", {stringField("STN", 20), stringField("AIM", 20), realField("L")});
  dirs.append();
  dirs.setText("STN", "A");
  dirs.setValue("L", 12.345678);
  dirs.post();
  std::vector<std::string> net = {"0.7,2,2", "A,100,200", "", "测站,B,L,0.0000"};
  const std::string path = dir.file("网.pxy");
  saveProject(path, {{&pts, nullptr}, {&dirs, nullptr}, {nullptr, &net}});
  EXPECT_EQ(dir.entries(), 1u);  // no temporary file left

  // The file is a container of three parts; each table part is a readable XML document.
  const std::string bytes = kvt::test::slurp(path);
  const std::vector<std::string> parts = splitProjectParts(bytes, path);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2], "0.7,2,2\r\nA,100,200\r\n\r\n测站,B,L,0.0000\r\n");
  if (kvt::test::haveXmllint()) {
    EXPECT_TRUE(kvt::test::xmllintAccepts(parts[0]));
    EXPECT_TRUE(kvt::test::xmllintAccepts(parts[1]));
  }

  Table pts2 = pts.cloneStructure();
  Table dirs2 = dirs.cloneStructure();
  std::vector<std::string> net2 = {"old"};
  EXPECT_EQ(openProject(path, {{&pts2, nullptr}, {&dirs2, nullptr}, {nullptr, &net2}}), 3);
  expectSameRows(pts, pts2);
  expectSameRows(dirs, dirs2);
  EXPECT_EQ(net2, net);
}

TEST(Project, AFailedOpenChangesNothing) {
  ScratchDir dir;
  Table pts = projectPoints();
  Table dirs("ADO_Direction", {stringField("STN", 20)});
  std::vector<std::string> text = {"x"};
  const std::string path = dir.file("p.pxy");
  saveProject(path, {{&pts, nullptr}, {&dirs, nullptr}, {nullptr, &text}});
  const std::string good = kvt::test::slurp(path);

  // Part 2 damaged: part 1 has loaded fine, but must not replace the module's data.
  std::vector<std::string> parts = splitProjectParts(good, path);
  parts[1] = "garbage that is not a table";
  kvt::test::spit(dir.file("bad2.pxy"), joinParts(parts));
  // Truncated file.
  kvt::test::spit(dir.file("cut.pxy"), good.substr(0, good.size() - 2));

  for (const char* name : {"bad2.pxy", "cut.pxy", "missing.pxy"}) {
    SCOPED_TRACE(name);
    Table mine("ADO_point", {stringField("name", 24)});
    mine.append();
    mine.setText("name", "unsaved work");
    mine.post();
    Table mine2("ADO_Direction", {stringField("STN", 20)});
    std::vector<std::string> myText = {"keep me"};
    try {
      openProject(dir.file(name), {{&mine, nullptr}, {&mine2, nullptr}, {nullptr, &myText}});
      ADD_FAILURE() << "opened";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
    ASSERT_EQ(mine.storedRowCount(), 1);
    EXPECT_EQ(mine.cellText(0, 0), "unsaved work");
    EXPECT_EQ(myText, (std::vector<std::string>{"keep me"}));
  }
}

TEST(Project, APartInTheWrongSlotIsRefused) {
  // Road-like tables: a file whose parts are misordered, or a project of another module, must
  // not load one table into another's slot.
  ScratchDir dir;
  auto table = [](const char* name, const char* value) {
    Table t(name, {stringField("name", 20), realField("x")});
    t.append();
    t.setText("name", value);
    t.setValue("x", 1.5);
    t.post();
    return t;
  };
  Table i = table("ADO_i", "slope"), elm = table("ado_elm", "element");
  const std::string good = dir.file("good.rd"), swapped = dir.file("swapped.rd");
  saveProject(good, {{&i, nullptr}, {&elm, nullptr}});
  saveProject(swapped, {{&elm, nullptr}, {&i, nullptr}});

  Table myI = table("ADO_i", "unsaved i"), myElm = table("ado_elm", "unsaved elm");
  try {
    openProject(swapped, {{&myI, nullptr}, {&myElm, nullptr}});
    ADD_FAILURE() << "opened";
  } catch (const ProjectError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find(swapped), std::string::npos) << m;
    EXPECT_NE(m.find("第 1 部分"), std::string::npos) << m;
    EXPECT_NE(m.find("ado_elm"), std::string::npos) << m;
    EXPECT_NE(m.find("ADO_i"), std::string::npos) << m;
  }
  EXPECT_EQ(myI.cellText(0, 0), "unsaved i");
  EXPECT_EQ(myElm.cellText(0, 0), "unsaved elm");

  // A table where a text belongs is refused too; the text is kept.
  std::vector<std::string> myText = {"unsaved text"};
  EXPECT_THROW(openProject(good, {{&myI, nullptr}, {nullptr, &myText}}), ProjectError);
  EXPECT_EQ(myText, (std::vector<std::string>{"unsaved text"}));
  EXPECT_EQ(myI.cellText(0, 0), "unsaved i");

  // The right order opens; names compare without regard to letter case.
  Table upperI = table("ADO_I", "old"), upperElm = table("ADO_ELM", "old");
  EXPECT_EQ(openProject(good, {{&upperI, nullptr}, {&upperElm, nullptr}}), 2);
  EXPECT_EQ(upperI.cellText(0, 0), "slope");
  EXPECT_EQ(upperElm.cellText(0, 0), "element");
}

TEST(Project, OlderFileWithFewerPartsEmptiesTheRest) {
  ScratchDir dir;
  Table a = projectPoints();
  const std::string path = dir.file("old.htr");
  saveProject(path, {{&a, nullptr}});
  Table a2 = a.cloneStructure();
  Table b("ADO_P", {stringField("name", 10)});
  b.append();
  b.setText("name", "stale");
  b.post();
  std::vector<std::string> text = {"stale"};
  EXPECT_EQ(openProject(path, {{&a2, nullptr}, {&b, nullptr}, {nullptr, &text}}), 1);
  EXPECT_EQ(a2.storedRowCount(), 3);
  EXPECT_EQ(b.storedRowCount(), 0);
  EXPECT_EQ(b.fieldCount(), 1);
  EXPECT_TRUE(text.empty());
}

TEST(Project, ReadOnlyFolderOpensAndLeavesNoFiles) {
  ScratchDir dir;
  Table a = projectPoints();
  const std::string path = dir.file("ro.GA");
  saveProject(path, {{&a, nullptr}});
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  Table a2 = a.cloneStructure();
  EXPECT_EQ(openProject(path, {{&a2, nullptr}}), 1);
  EXPECT_EQ(a2.storedRowCount(), 3);
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(Project, AFailedSaveLeavesTheOldProject) {
  ScratchDir dir;
  Table a = projectPoints();
  const std::string path = dir.file("p.rd");
  saveProject(path, {{&a, nullptr}});
  const std::string before = kvt::test::slurp(path);
  Table bad("ado_elm", {realField("start x")});  // cannot be written as XML
  EXPECT_THROW(saveProject(path, {{&a, nullptr}, {&bad, nullptr}}), ProjectError);
  EXPECT_EQ(kvt::test::slurp(path), before);
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_THROW(saveProject(dir.file("no/such/folder/p.rd"), {{&a, nullptr}}), ProjectError);
  if (kvt::test::permissionsApply()) {
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_THROW(saveProject(path, {{&a, nullptr}}), ProjectError);
    EXPECT_EQ(kvt::test::slurp(path), before);
  }
}

// A number that is not finite in any table refuses the whole save, naming table, row and
// field; the old project stays as it was.
TEST(Project, ANumberThatIsNotFiniteIsNeverSaved) {
  ScratchDir dir;
  Table a = projectPoints();
  const std::string path = dir.file("p.rd");
  saveProject(path, {{&a, nullptr}});
  const std::string before = kvt::test::slurp(path);
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Table b = projectPoints();
    b.last();
    b.setValue("mx", bad);
    b.post();
    try {
      saveProject(path, {{&a, nullptr}, {&b, nullptr}});
      FAIL() << "saved";
    } catch (const StorageError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("ADO_point 第 3 行的 mx(mm)（mx） 不是有限数"), std::string::npos) << m;
      EXPECT_NE(m.find("p.rd"), std::string::npos) << m;
    }
    EXPECT_EQ(kvt::test::slurp(path), before);
    EXPECT_EQ(dir.entries(), 1u);
  }
}

// A project and its side files are written as one: when any of them cannot be written, none
// is replaced and no temporary file stays.
TEST(Project, FilesWrittenAsOneAreAllOrNothing) {
  ScratchDir dir;
  const std::string side = dir.file("q.DES"), main = dir.file("q.tp");
  kvt::test::spit(side, "old side");
  kvt::test::spit(main, "old main");
  writeFilesReplacing({{side, "new side"}, {main, "new main"}});
  EXPECT_EQ(kvt::test::slurp(side), "new side");
  EXPECT_EQ(kvt::test::slurp(main), "new main");
  std::filesystem::create_directory(dir.file("folder.tp"));
  EXPECT_THROW(writeFilesReplacing({{side, "newer side"}, {dir.file("folder.tp"), "x"}}),
               StorageError);
  EXPECT_EQ(kvt::test::slurp(side), "new side");
  EXPECT_EQ(dir.entries(), 3u);
}

TEST(Project, TextPartsInGbkAreDecoded) {
  // "测站" in GBK is B2 E2 D5 BE.
  const std::string gbk = "\xB2\xE2\xD5\xBE,B\r\nline2";
  EXPECT_EQ(linesFromPart(gbk), (std::vector<std::string>{"测站,B", "line2"}));
  EXPECT_TRUE(linesFromPart("").empty());
}

// A real number no survey has (1e308 typed into a part by hand) is refused when a project is
// opened, naming the project, the table, the row and the field, and nothing changes; a save
// refuses it too, so every project written opens again. 1e100 is the largest magnitude held
// (results such as a relative accuracy 1/K of exact data reach 1e17).
TEST(Project, NumbersNoSurveyHasAreRefusedOnOpenAndOnSave) {
  ScratchDir dir;
  struct Case {
    double y;
    bool held;
  };
  const std::vector<Case> cases = {{1e100, true},
                                   {-1e100, true},
                                   {8.6383223135487184e16, true},
                                   {1.0000000001e100, false},
                                   {-1e101, false},
                                   {1.7976931348623157e308, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Table t = points();
    t.last();
    t.setValue("y", c.y);
    t.post();
    // A project file holding the number, as a hand-edited part would.
    const std::string path = dir.file("手改.pxy");
    kvt::test::spit(path, joinParts({tableToXml(t)}));
    Table mine("ADO_point", {stringField("name", 24)});
    mine.append();
    mine.setText("name", "unsaved work");
    mine.post();
    Table into = points().cloneStructure();
    if (c.held) {
      EXPECT_EQ(openProject(path, {{&into, nullptr}}), 1);
      EXPECT_EQ(into.storedValue(2, into.fieldIndex("y")), Value(c.y));
    } else {
      try {
        openProject(path, {{&mine, nullptr}});
        ADD_FAILURE() << "opened";
      } catch (const ProjectError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("项目 " + path + " 的表格 ADO_point 第 3 行字段 y 的数值"),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("超出范围"), std::string::npos) << m;
      }
      EXPECT_EQ(mine.storedRowCount(), 1);
      EXPECT_EQ(mine.cellText(0, 0), "unsaved work");
    }
    // Saving: the same number is refused and the old project stays.
    const std::string saved = dir.file("存.pxy");
    Table ok = projectPoints();
    saveProject(saved, {{&ok, nullptr}});
    const std::string before = kvt::test::slurp(saved);
    if (c.held) {
      saveProject(saved, {{&t, nullptr}});
    } else {
      EXPECT_THROW(saveProject(saved, {{&t, nullptr}}), ProjectError);
      EXPECT_EQ(kvt::test::slurp(saved), before);
    }
  }
  const std::string m = [&] {
    Table t = points();
    try {
      projectBytes("p.pxy", {{&t, nullptr}});
    } catch (const ProjectError& e) {
      return std::string(e.what());
    }
    return std::string();
  }();
  EXPECT_EQ(m,
            "项目 p.pxy 的表格 ADO_point 第 3 行字段 y 的数值 1.7976931348623157e+308 超出范围"
            "（绝对值应不超过 1e100），项目没有保存");
}
