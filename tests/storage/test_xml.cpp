/*
 * Tests the XML layer: escaping of attribute values, writing a Table as an XML dataset element
 * with DAC2Node and reading it back with node2DAC, XML name checks, and the TXmlHelper document
 * API for attributes, parse errors, node replacement and trees. Most tests build a document in
 * memory, serialize it with xml(), parse the text again with fromText and compare values, so the
 * writer and the reader are exercised together. The shared baselines() table gives two rows whose
 * sessn values are a text that needs escaping and an empty text. Where xmllint is installed, some
 * tests also check the serialized text with it.
 */
#include <gtest/gtest.h>

#include "storage/table_xml.h"
#include "storage/xml_helper.h"
#include "storage_test_util.h"

using namespace kvt;

namespace {

// Builds a six-field table with two posted rows: row 1's sessn holds characters that need
// escaping, and row 2's sessn is empty, which the compact form leaves out. The ok field is never
// set by row().
Table baselines() {
  Table t("vct", {integerField("num", "序"), stringField("this", 20, "起点"),
                  stringField("that", 20, "终点"), realField("DX"), stringField("sessn", 10),
                  boolField("ok")});
  // Each call appends, fills five of the six fields and posts, so each row is stored before the
  // next one is appended.
  const auto row = [&t](std::int64_t n, const char* a, const char* b, double dx, const char* s) {
    t.append();
    t.setValue("num", n);
    t.setText("this", a);
    t.setText("that", b);
    t.setValue("DX", dx);
    t.setText("sessn", s);
    t.post();
  };
  row(1, "G01", "G02", -1234.5678, "a&b<c");
  row(2, "G02", "G03", 0.1, "");
  return t;
}

}  // namespace

// Each case must escape to the listed text and unescape back to the exact input; the inputs that
// already look like entities check that escaped text is escaped again rather than passed through.
TEST(XmlEscaping, ProgramEscapingAndItsExactReverse) {
  struct Case {
    const char* value;
    const char* escaped;
  };
  const Case cases[] = {
      {"a&b<c", "a&amp;b&lt;c"},
      {"\"x\" > y", "&quot;x&quot; &gt; y"},
      {"&lt;", "&amp;lt;"},  // a stored entity text stays text
      {"&amp;lt;", "&amp;amp;lt;"},
      {"plain 文字", "plain 文字"},
      {"&", "&amp;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(escapeAttrValue(c.value), c.escaped);
    EXPECT_EQ(unescapeAttrValue(c.escaped), c.value);
  }
  // "&amp;" is reversed last: "&amp;lt;" is the text "&lt;", never "<".
  EXPECT_EQ(unescapeAttrValue("&amp;lt;"), "&lt;");
  // An entity the reader does not know is left as written, while the known entities around it are
  // replaced.
  EXPECT_EQ(unescapeAttrValue("&amp;&quot;&unknown;"), "&\"&unknown;");
}

// In the compact form values are attributes: escapeAttrValue escapes them once and the XML writer
// escapes the result again, so the file shows &amp;amp; and &amp;lt;, and node2DAC must undo both
// layers.
TEST(XmlEscaping, CompactValuesAreDoublyEscapedInTheFile) {
  const Table t = baselines();
  TXmlHelper h("r");
  // Writes only num and sessn; the fourth argument true selects the compact form with one
  // attribute per field.
  h.DAC2Node(h.root(), t, "num,sessn", true, false);
  const std::string xml = h.xml();
  // The ampersand and the less-than sign each become their entity, escaped once more.
  EXPECT_NE(xml.find("sessn=\"a&amp;amp;b&amp;lt;c\""), std::string::npos) << xml;
  // Reading back through node2DAC gives the value itself.
  const TXmlHelper back = TXmlHelper::fromText(xml);
  // cloneStructure gives the same fields with no rows, so the returned count of 2 is exactly the
  // records written.
  Table t2 = t.cloneStructure();
  EXPECT_EQ(back.node2DAC(back.root().child("vct"), t2, false), 2);
  EXPECT_EQ(t2.cellText(0, t2.fieldIndex("sessn")), "a&b<c");
}

// In the expanded form values are element text: only the writer escapes them, and node2DAC takes
// the text as the parser returns it, so a stored entity-like text comes back unchanged.
TEST(XmlEscaping, ExpandedValuesAreEscapedByTheWriterOnlyAndReadAsTheyStand) {
  Table t = baselines();
  t.first();
  t.setText("sessn", "&lt;");  // the four characters, not a less-than sign
  t.post();
  TXmlHelper h("r");
  h.DAC2Node(h.root(), t, "sessn,that", false, false);
  const std::string xml = h.xml();
  EXPECT_NE(xml.find("<sessn>&amp;lt;</sessn>"), std::string::npos) << xml;
  const TXmlHelper back = TXmlHelper::fromText(xml);
  Table t2 = t.cloneStructure();
  back.node2DAC(back.root().child("vct"), t2, false);
  EXPECT_EQ(t2.cellText(0, t2.fieldIndex("sessn")), "&lt;");
}

// Reads a hand-written report holding three records in both forms; with the last argument false
// node2DAC replaces the two rows baselines() already had, which is why the count is 3 and not 5.
TEST(XmlDataset, ReadsAReportWrittenByHand) {
  const TXmlHelper h = TXmlHelper::fromFile(KVT_TEST_DATA "/storage/gnss_report_baselines.xml");
  const pugi::xml_node el = h.root().child("基线数据").child("基线向量");
  ASSERT_TRUE(el);
  Table t = baselines();
  EXPECT_EQ(h.node2DAC(el, t, false), 3);
  ASSERT_EQ(t.rowCount(), 3);
  const int sessn = t.fieldIndex("sessn"), that = t.fieldIndex("that"), dx = t.fieldIndex("DX");
  // Compact record: attribute escaping reversed.
  EXPECT_EQ(t.cellText(0, sessn), "a&b<c");
  EXPECT_EQ(std::get<double>(t.cell(0, dx)), -1234.5678);
  EXPECT_TRUE(std::get<bool>(t.cell(0, t.fieldIndex("ok"))));
  // Expanded record: element text as the XML reader gives it.
  EXPECT_EQ(t.cellText(1, that), "G&03");
  EXPECT_EQ(t.cellText(1, sessn), "&lt;");
  EXPECT_TRUE(isNull(t.cell(1, t.fieldIndex("ok"))));  // "maybe" does not convert: skipped
  // Field names match without regard to case; bad values and unknown elements are skipped.
  EXPECT_EQ(t.cellText(2, 0), "3");
  EXPECT_EQ(t.cellText(2, 1), "  G03 ");
  EXPECT_TRUE(isNull(t.cell(2, dx)));
  // Appending keeps what is there.
  EXPECT_EQ(h.node2DAC(el, t, true), 3);
  EXPECT_EQ(t.rowCount(), 6);
}

// Checks the compact element's datatype, the field list's per-field attributes and the 记录总数 count,
// then the expanded form under a chosen element name, then that a sorted and filtered view is what
// gets written.
TEST(XmlDataset, CompactAndExpandedForms) {
  Table t = baselines();
  // Hiding ok removes it from the default field list, so the expected names stop at sessn.
  t.setFieldVisible(t.fieldIndex("ok"), false);
  TXmlHelper h("r");
  const pugi::xml_node compact = h.DAC2Node(h.root(), t, "", true, true);
  EXPECT_STREQ(compact.name(), "vct");
  EXPECT_STREQ(compact.attribute("datatype").value(), "dataset");
  // Default field list: the visible fields in table order.
  std::vector<std::string> names;
  for (pugi::xml_node f : compact.child("fieldList").children()) names.push_back(f.name());
  EXPECT_EQ(names, (std::vector<std::string>{"num", "this", "that", "DX", "sessn"}));
  const pugi::xml_node fnum = compact.child("fieldList").child("num");
  EXPECT_STREQ(fnum.attribute("fieldDataType").value(), "integer");
  EXPECT_STREQ(fnum.attribute("displayLabel").value(), "序");
  // num is an integer field and gets no size attribute; string fields carry theirs, as this does
  // with 20.
  EXPECT_FALSE(fnum.attribute("size"));
  EXPECT_STREQ(compact.child("fieldList").child("this").attribute("size").value(), "20");
  EXPECT_STREQ(compact.child("fieldList").child("DX").attribute("fieldDataType").value(), "float");
  EXPECT_FALSE(compact.child("fieldList").child("DX").attribute("displayLabel"));
  const pugi::xml_node data = compact.child("data");
  EXPECT_STREQ(data.attribute("记录总数").value(), "2");
  // The row attribute numbers records from 1, so the second record carries 2.
  const pugi::xml_node rec2 = data.last_child();
  EXPECT_STREQ(rec2.attribute("row").value(), "2");
  EXPECT_STREQ(rec2.attribute("DX").value(), "0.1");
  EXPECT_FALSE(rec2.attribute("sessn"));  // empty values are left out

  const pugi::xml_node expanded =
      h.DAC2Node(h.root(), t, " this , nonexistent,DX", false, false, "基线");
  EXPECT_STREQ(expanded.name(), "基线");
  EXPECT_FALSE(expanded.child("fieldList"));
  const pugi::xml_node rec1 = expanded.child("data").child("rec");
  EXPECT_STREQ(rec1.child("this").text().get(), "G01");
  EXPECT_STREQ(rec1.child("DX").text().get(), "-1234.5678");
  EXPECT_FALSE(rec1.child("num"));

  // The view is written: filter and sort as they are.
  t.setSort("num DESC");
  t.setFilter("num=1", [](const RowRef& r) { return r.text("num") == "1"; });
  // With the filter keeping only num=1, the written view has one record, so 记录总数 is 1 although two
  // rows are stored.
  const pugi::xml_node view = h.DAC2Node(h.root(), t, "num", true, false, "view");
  EXPECT_STREQ(view.child("data").attribute("记录总数").value(), "1");
  EXPECT_TRUE(kvt::test::haveXmllint() ? kvt::test::xmllintAccepts(h.xml()) : true);
}

// A field entry may carry a unit and a remark after commas; an empty unit part writes no 单位
// attribute, and S, which is not a field of this table, is dropped from the list.
TEST(XmlDataset, FieldListWithUnitsAndRemarks) {
  const Table t = baselines();
  TXmlHelper h("r");
  const pugi::xml_node el = h.DAC2Node(
      h.root(), t, std::vector<std::string>{"DX,m,X分量", "that", "S,m,弦长", "sessn,,时段"}, false,
      true);
  const pugi::xml_node list = el.child("fieldList");
  std::vector<std::string> names;
  for (pugi::xml_node f : list.children()) names.push_back(f.name());
  EXPECT_EQ(names, (std::vector<std::string>{"DX", "that", "sessn"}));  // S is not a field
  EXPECT_STREQ(list.child("DX").attribute("单位").value(), "m");
  EXPECT_STREQ(list.child("DX").attribute("备注").value(), "X分量");
  EXPECT_FALSE(list.child("DX").attribute("col"));
  EXPECT_FALSE(list.child("that").attribute("单位"));
  EXPECT_FALSE(list.child("sessn").attribute("单位"));
  EXPECT_STREQ(list.child("sessn").attribute("备注").value(), "时段");
}

// Column letters run A to Z, then 0 to 9, then a to z: 26 + 10 + 26 = 62 labels, so index 61 is
// the last field with a letter.
TEST(XmlDataset, ColumnLettersStopAfterSixtyTwoFields) {
  Table t("wide");
  for (int i = 0; i < 64; ++i) t.addField(realField("f" + std::to_string(i)));
  TXmlHelper h("r");
  const pugi::xml_node list = h.DAC2Node(h.root(), t, "", true, true).child("fieldList");
  std::vector<std::string> cols;
  for (pugi::xml_node f : list.children()) cols.push_back(f.attribute("col").value());
  ASSERT_EQ(cols.size(), 64u);
  EXPECT_EQ(cols[0], "A");
  EXPECT_EQ(cols[25], "Z");
  EXPECT_EQ(cols[26], "0");
  EXPECT_EQ(cols[35], "9");
  EXPECT_EQ(cols[36], "a");
  EXPECT_EQ(cols[61], "z");
  EXPECT_EQ(cols[62], "");  // the 63rd field has no col
  EXPECT_EQ(cols[63], "");
}

// Accepted names use letters including CJK, digits, underscores, dots and hyphens and do not start
// with a digit or hyphen; spaces, colons, markup characters, raw high bytes and the empty name are
// refused.
TEST(XmlNames, NamesPugixmlCouldNotReadBackAreRefused) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {{"ADO_point", true}, {"GNSS项目", true},  {"记录总数", true},
                        {"x.y-z", true},     {"_1", true},        {"my field", false},
                        {"1st", false},      {"-a", false},       {"a:b", false},
                        {"", false},         {"a<b", false},      {"a\"b", false},
                        {"\xff\xfe", false}, {"测量 人员", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidXmlName(c.name), c.ok);
  }
  TXmlHelper h("root");
  EXPECT_THROW(h.addNode(h.root(), "张 三"), XmlError);
  EXPECT_THROW(h.setAttr(h.root(), "a b", "v"), XmlError);
  EXPECT_THROW(TXmlHelper("bad root"), XmlError);

  // A table with a field name holding a space: refused before anything is added.
  Table t("pts", {stringField("point name", 20), realField("x")});
  t.append();
  t.setText("point name", "A");
  t.post();
  EXPECT_THROW(h.DAC2Node(h.root(), t, "", false, true), XmlError);
  EXPECT_THROW(h.DAC2Node(h.root(), t, "x", false, true, "my table"), XmlError);
  EXPECT_FALSE(h.root().first_child());
  EXPECT_NO_THROW(h.DAC2Node(h.root(), t, "x", false, true));
  // A field named "row" would collide with the record number in the compact form.
  Table r("r", {integerField("row")});
  EXPECT_THROW(h.DAC2Node(h.root(), r, "", true, false), XmlError);
  EXPECT_NO_THROW(h.DAC2Node(h.root(), r, "", false, false));
}

// Writes attributes and a child text holding markup characters, checks the UTF-8 declaration, then
// reads everything back through the typed getters and their errors.
TEST(XmlHelper, DocumentAttributesAndMessages) {
  TXmlHelper h("GNSS项目");
  const pugi::xml_node root = h.root();
  h.setAttr(root, "Version", "1.1");
  const pugi::xml_node info = h.addNode(root, "项目信息");
  h.addNode(info, "项目名称", "隧道 <控制网> & 测试");
  h.setAttr(info, "flag", "YES");
  h.setAttr(info, "n", "42");
  h.setAttr(info, "x", "2.5e3");
  h.setAttr(info, "frac", "2.5");
  h.setAttr(info, "quote", "say \"hi\"");
  const std::string xml = h.xml();
  // rfind from position 0 can only match at the start, so the declaration must be the first text
  // of the output.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;

  const TXmlHelper back = TXmlHelper::fromText(xml);
  const pugi::xml_node i2 = back.root().child("项目信息");
  EXPECT_EQ(back.attr(back.root(), "Version"), "1.1");
  EXPECT_EQ(back.childText(i2, "项目名称"), "隧道 <控制网> & 测试");
  EXPECT_TRUE(back.attrBool(i2, "flag"));
  EXPECT_EQ(back.attrInt(i2, "n"), 42);
  EXPECT_EQ(back.attrFloat(i2, "x"), 2500.0);
  EXPECT_EQ(back.attr(i2, "quote"), "say \"hi\"");
  // With a fallback a missing attribute returns the fallback; without one attr throws XmlError
  // whose message is checked below.
  EXPECT_EQ(back.attr(i2, "missing", "fallback"), "fallback");
  try {
    back.attr(i2, "missing");
    ADD_FAILURE();
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("节点没有指定的属性"), std::string::npos);
  }
  // attrInt accepts 2.5e3 because its value is the whole number 2500, but refuses frac, which is
  // 2.5.
  EXPECT_EQ(back.attrInt(i2, "x"), 2500);
  EXPECT_THROW(back.attrInt(i2, "frac"), XmlError);
  EXPECT_THROW(back.attrFloat(i2, "Version2"), XmlError);
  EXPECT_THROW(back.childText(i2, "nothing"), XmlError);

  // After clear() root() throws rather than handing back a node.
  TXmlHelper empty;
  empty.clear();
  try {
    empty.root();
    ADD_FAILURE();
  } catch (const XmlError& e) {
    EXPECT_STREQ(e.what(), "XmlHelper 里的document为空");
  }
  if (kvt::test::haveXmllint()) {
    EXPECT_TRUE(kvt::test::xmllintAccepts(xml));
  }
}

// A report never carries a number that is not finite: the document is refused naming the
// element (or attribute); names may be "inf", values may not.
TEST(XmlHelper, NumbersThatAreNotFiniteRefuseTheDocument) {
  // xml() succeeds while only 点名 and the attribute called name hold the words inf and nan; adding
  // 后视距离 with inf makes it throw, and the message names that element in angle brackets.
  TXmlHelper h("隧道贯通预计");
  const pugi::xml_node root = h.root();
  h.addNode(root, "点名", "inf");
  h.setAttr(h.addNode(root, "前视距离", "125.300"), "name", "nan");
  EXPECT_NO_THROW(h.xml());
  h.addNode(root, "后视距离", "inf");
  try {
    h.xml();
    FAIL() << "written";
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("<后视距离>"), std::string::npos) << e.what();
  }
  TXmlHelper g("报告");
  g.setAttr(g.addNode(g.root(), "椭球"), "扁率", "1/-nan");
  EXPECT_THROW(g.xml(), XmlError);
}

// Only true and yes in any letter case read as true; 1 and the empty text read as false rather
// than throwing.
TEST(XmlHelper, BooleanTextsReadAsTrue) {
  TXmlHelper h;
  const pugi::xml_node n = h.root();
  const std::pair<const char*, bool> cases[] = {{"true", true}, {"TRUE", true}, {"Yes", true},
                                                {"1", false},   {"no", false},  {"", false}};
  for (const auto& [text, expect] : cases) {
    h.setAttr(n, "b", text);
    EXPECT_EQ(h.attrBool(n, "b"), expect) << text;
  }
}

// The message names the source passed to fromText and the line of the fault, 2 here because the
// mismatched end tag is on the second line; a missing file throws StorageError instead of
// XmlError.
TEST(XmlHelper, ParseErrorsNameSourceLineAndColumn) {
  try {
    TXmlHelper::fromText("<a>\n<b></a>", "report.xml");
    ADD_FAILURE();
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("report.xml"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("第 2 行"), std::string::npos) << e.what();
  }
  EXPECT_THROW(TXmlHelper::fromText("", "x"), XmlError);
  EXPECT_THROW(TXmlHelper::fromFile("/nonexistent/report.xml"), StorageError);
  // A failed load keeps the document that was there.
  TXmlHelper h("keep");
  EXPECT_THROW(h.loadText("<broken"), XmlError);
  EXPECT_STREQ(h.root().name(), "keep");
}

// Builds two 单次复测 children keyed by 复测次序 and a tail, then replaces by key, appends on a missing
// key, deletes, and adds units to a field list by field name.
TEST(XmlHelper, ReplaceDeleteAndBatchAttributes) {
  TXmlHelper h("GNSS项目");
  const pugi::xml_node root = h.root();
  for (const char* order : {"1", "2"}) {
    pugi::xml_node n = h.addNode(root, "单次复测");
    h.setAttr(n, "复测次序", order);
    h.addNode(n, "v", order);
  }
  h.addNode(root, "tail");
  // The replacement takes the place of the child with the same name and key values.
  TXmlHelper src("x");
  pugi::xml_node repl = h.addNode(src.root(), "单次复测");
  h.setAttr(repl, "复测次序", "1");
  h.addNode(repl, "v", "new");
  // repl belongs to another document; replaceNode finds root's child with the same name and equal
  // 复测次序 and puts the replacement in its position, so the order stays 1, 2, tail.
  h.replaceNode(root, repl, {"复测次序"});
  std::vector<std::string> seen;
  for (pugi::xml_node c : root.children())
    seen.push_back(std::string(c.name()) + ":" + c.child("v").text().get());
  EXPECT_EQ(seen, (std::vector<std::string>{"单次复测:new", "单次复测:2", "tail:"}));
  // No match: appended.
  h.setAttr(repl, "复测次序", "3");
  // Key 3 matches no child, so the node is added at the end.
  h.replaceNode(root, repl, {"复测次序"});
  EXPECT_STREQ(root.last_child().child("v").text().get(), "new");
  EXPECT_TRUE(h.deleteNode(root.child("tail")));
  EXPECT_FALSE(root.child("tail"));
  EXPECT_TRUE(h.deleteAttr(root.first_child(), "复测次序"));
  // deleteAttr returns false once the attribute is already gone.
  EXPECT_FALSE(h.deleteAttr(root.first_child(), "复测次序"));

  // Units onto the field list of a dataset.
  const Table t = baselines();
  const pugi::xml_node el = h.DAC2Node(root, t, "num,DX,sessn", false, true);
  // Each entry is name=value; names match fields without regard to case and spaces around = are
  // trimmed, while an unknown name or a text with no = adds nothing.
  h.batchAddAttribute(el.child("fieldList"), "单位",
                      {"dx=m", "sessn = 时段", "nothing=x", "no pair"});
  EXPECT_STREQ(el.child("fieldList").child("DX").attribute("单位").value(), "m");
  EXPECT_STREQ(el.child("fieldList").child("sessn").attribute("单位").value(), "时段");
  EXPECT_FALSE(el.child("fieldList").child("num").attribute("单位"));
}

// tree2Node and node2Tree must round-trip a tree exactly, escapable text included; for another
// document node2Tree shows an element with text as name=text and its attributes as children
// name=value.
TEST(XmlHelper, TreesAndTextLines) {
  const std::vector<TreeItem> tree = {
      {"路线 1", {{"A-B", {}}, {"B-C & <x>", {{"深", {}}}}}},
      {"路线 2", {}},
  };
  TXmlHelper h("tree");
  h.tree2Node(h.root(), tree);
  const TXmlHelper back = TXmlHelper::fromText(h.xml());
  EXPECT_EQ(back.node2Tree(back.root()), tree);

  const TXmlHelper doc = TXmlHelper::fromText("<r><a k=\"1\">x</a><b/></r>");
  const std::vector<TreeItem> shown = doc.node2Tree(doc.root());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "a=x");
  ASSERT_EQ(shown[0].children.size(), 1u);
  EXPECT_EQ(shown[0].children[0].text, "k=1");
  EXPECT_EQ(shown[1].text, "b");

  // node2Strings indents each level by two spaces and writes an empty element self-closed.
  const std::vector<std::string> lines = doc.node2Strings(doc.root());
  EXPECT_EQ(lines, (std::vector<std::string>{"<r>", "  <a k=\"1\">x</a>", "  <b />", "</r>"}));
}

// Control characters other than tab and newline are left out of the written text, so it parses and
// the values come back without them.
TEST(XmlHelper, ControlCharactersNeverMakeAnUnreadableDocument) {
  TXmlHelper h("r");
  h.addNode(h.root(), "t",
            std::string("a\x01"
                        "b\tc\nd"));
  h.setAttr(h.root(), "a", std::string("x\x02y\nz"));
  const std::string xml = h.xml();
  const TXmlHelper back = TXmlHelper::fromText(xml);
  EXPECT_EQ(back.childText(back.root(), "t"), "ab\tc\nd");
  EXPECT_EQ(back.attr(back.root(), "a"), "xy\nz");
  if (kvt::test::haveXmllint()) {
    EXPECT_TRUE(kvt::test::xmllintAccepts(xml));
  }
}

// A damaged document is reported with the source, the place and a reason in Chinese (the
// parser's own reasons are English).
TEST(XmlHelper, ParseFaultsAreNamedInChinese) {
  struct Case {
    const char* xml;
    const char* reason;
  };
  const Case cases[] = {{"<a><b>1</b>", "开始标记与结束标记不配对"},
                        {"<a><b>1</c></a>", "开始标记与结束标记不配对"},
                        {"<a x=1/>", "属性不完整"},
                        {"<a><!-- x </a>", "注释不完整"},
                        {"", "没有根元素"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      TXmlHelper::fromText(c.xml, "cut.tte");
      ADD_FAILURE() << "accepted";
    } catch (const XmlError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("cut.tte: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.reason), std::string::npos) << m;
    }
  }
}
