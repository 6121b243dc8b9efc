// kvtc road: road centre lines.
//
//   kvtc road new FILE.rd (--jd JD.txt | --hwjd HWJD.txt | --elements ELM.txt)
//                 [--breaks CHN.txt] [--dk NAME] [--profile PROFILE.txt]
//   kvtc road elements FILE.rd
//   kvtc road point [--ignore-chain] [--table] FILE.rd CHAINAGE OFFSET | FILE.rd -
//   kvtc road station [--table] FILE.rd X Y | FILE.rd -
//   kvtc road printed [--table] FILE.rd VALUE | FILE.rd -
//   kvtc road continuous [--ignore-chain] [--table] FILE.rd TEXT | FILE.rd -
//   kvtc road profile [--ignore-chain] [--table] FILE.rd CHAINAGE... | FILE.rd -
//   kvtc road stakes [--ignore-chain] [--table] FILE.rd --from C --to C --step S
//                    [--offsets -7.5,0,7.5]
//   kvtc road landxml-export FILE.rd OUT.xml
//   kvtc road landxml-import IN.xml FILE.rd
//
// Input texts, one row a line, fields separated by ",", a first line that is not data (a
// header) skipped:
//   --jd        jdName,X,Y,R,L1,L2: the first row is the start point with its continuous
//               chainage in R, the last row the end point; empty L1/L2 allowed.
//   --hwjd      JDname,X,Y,JDCOuter,R,LS1,LS2,A1,A2: the printed chainage of the start on the
//               first row only; empty or 0 A1/A2 for complete transitions.
//   --elements  the element table as `road elements` writes it: num,curvename,chn,x,y,b,s,
//               line(B/R/H or 直线/圆曲/缓曲),turn(L/R or 左/右),R,R2,angle(d.mmss); the first
//               row gives the start point, azimuth and continuous chainage.
//   --breaks    K1,K2C,K2[,kin]: one chainage break a line, the start first, the end last.
//   --profile   chainage,height[,R]: one grade point a line in chainage order; the chainage
//               printed (through the breaks, the chain name must match) or continuous; R the
//               radius of the vertical curve (none at the first and last point).
//
// CHAINAGE is printed ("DK12+345.6", converted through the chainage breaks; the chain name
// must match unless --ignore-chain) or continuous (a plain number). With "-" instead of the
// operands, each line of standard input holds one query's operands separated by ",". A query
// without result prints an empty line and names the line on standard error; the exit status is
// then 1. A line that cannot be read (wrong count of values, not a number) is answered and
// named the same way, the rest still run, and the exit status is then 2.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "foundations/angles.h"
#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "road/road_dm.h"
#include "storage/project_file.h"

namespace kvt::cli {

namespace {

// A numeric field; empty gives nothing; anything else that is not a number is an input error.
std::optional<double> numField(const TStrings& f, std::size_t i, const std::string& file, int line,
                               const char* what) {
  if (i >= f.size()) return std::nullopt;
  const std::string t = trim(f[i]);
  if (t.empty()) return std::nullopt;
  double v = 0;
  if (!tryTxtToFloat(t, v) || !std::isfinite(v))
    badInput(file, line, std::string(what) + " is not a number: \"" + t + "\"");
  // Azimuths and angles (d.mmss) have their own bound; every other field is metres.
  const std::string_view w(what);
  const bool angle = w == "b" || w == "angle";
  if (!withinSurveyRange(v, angle ? kMaxSurveyAngle : kMaxSurveyLength))
    badInput(file, line,
             std::string(what) + " 超出范围（绝对值大于 " +
                 fmtNumTrim(angle ? kMaxSurveyAngle : kMaxSurveyLength) + "）: \"" + t + "\"");
  return v;
}

struct DataLine {
  int line = 0;
  TStrings fields;
};

// Non-blank lines split at ","; the first line is skipped as a header when the field at
// `numericField` is not a number.
std::vector<DataLine> readData(const std::string& file, std::size_t numericField) {
  std::vector<DataLine> out;
  const std::vector<std::string> lines = readInputLines(file);
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    TStrings f = splitStr(lines[i], ",");
    if (first) {
      first = false;
      double v = 0;
      if (numericField < f.size() && !tryTxtToFloat(trim(f[numericField]), v)) continue;
    }
    out.push_back({static_cast<int>(i) + 1, std::move(f)});
  }
  if (out.empty()) throw InputError({file, 0, "no data lines"});
  return out;
}

TroadJDRows readJD(const std::string& file) {
  TroadJDRows rows;
  int num = 1;
  for (const DataLine& d : readData(file, 1)) {
    if (d.fields.size() < 3 || d.fields.size() > 7)
      badInput(file, d.line, "expected jdName,X,Y,R,L1,L2");
    TroadJDRow r;
    r.num = num++;
    r.jdName = trim(d.fields[0]);
    r.X = numField(d.fields, 1, file, d.line, "X");
    r.Y = numField(d.fields, 2, file, d.line, "Y");
    if (!r.X || !r.Y) badInput(file, d.line, "X and Y are required");
    r.R = numField(d.fields, 3, file, d.line, "R");
    r.L1 = numField(d.fields, 4, file, d.line, "L1");
    r.L2 = numField(d.fields, 5, file, d.line, "L2");
    r.ds = numField(d.fields, 6, file, d.line, "ds");
    rows.push_back(std::move(r));
  }
  if (rows.size() < 2)
    throw InputError({file, 0, "the start point and the end point are required"});
  return rows;
}

ThwjdRows readHwjd(const std::string& file) {
  ThwjdRows rows;
  int num = 1;
  for (const DataLine& d : readData(file, 1)) {
    if (d.fields.size() < 3 || d.fields.size() > 9)
      badInput(file, d.line, "expected JDname,X,Y,JDCOuter,R,LS1,LS2,A1,A2");
    ThwjdRow r;
    r.num = num++;
    r.JDname = trim(d.fields[0]);
    r.JDX = numField(d.fields, 1, file, d.line, "X");
    r.JDY = numField(d.fields, 2, file, d.line, "Y");
    if (!r.JDX || !r.JDY) badInput(file, d.line, "X and Y are required");
    r.JDCOuter = d.fields.size() > 3 ? trim(d.fields[3]) : std::string();
    r.R = numField(d.fields, 4, file, d.line, "R");
    r.LS1 = numField(d.fields, 5, file, d.line, "LS1");
    r.LS2 = numField(d.fields, 6, file, d.line, "LS2");
    r.A1 = numField(d.fields, 7, file, d.line, "A1");
    r.A2 = numField(d.fields, 8, file, d.line, "A2");
    rows.push_back(std::move(r));
  }
  if (rows.size() < 2)
    throw InputError({file, 0, "the start point and the end point are required"});
  return rows;
}

TelmRows readElements(const std::string& file) {
  TelmRows rows;
  for (const DataLine& d : readData(file, 0)) {
    if (d.fields.size() < 8 || d.fields.size() > 12)
      badInput(file, d.line, "expected num,curvename,chn,x,y,b,s,line,turn,R,R2,angle");
    TelmRow r;
    const auto num = numField(d.fields, 0, file, d.line, "num");
    if (!num || *num != std::trunc(*num) || std::fabs(*num) > 1e9)
      badInput(file, d.line, "num must be an integer");
    r.num = static_cast<int>(*num);
    r.crvname = trim(d.fields[1]);
    r.Chainage = numField(d.fields, 2, file, d.line, "chn");
    r.X = numField(d.fields, 3, file, d.line, "x");
    r.Y = numField(d.fields, 4, file, d.line, "y");
    r.b = numField(d.fields, 5, file, d.line, "b");
    r.S = numField(d.fields, 6, file, d.line, "s");
    const std::string line = trim(d.fields[7]);
    if (line == "B" || line == kLineStraight)
      r.linetype = kLineStraight;
    else if (line == "R" || line == kLineArc)
      r.linetype = kLineArc;
    else if (line == "H" || line == kLineSpiral)
      r.linetype = kLineSpiral;
    else
      badInput(file, d.line, "line type must be B, R or H: \"" + line + "\"");
    const std::string turn = d.fields.size() > 8 ? trim(d.fields[8]) : std::string();
    if (turn == "L" || turn == kTurnLeft)
      r.LR = kTurnLeft;
    else if (turn == "R" || turn == kTurnRight)
      r.LR = kTurnRight;
    else if (!turn.empty())
      badInput(file, d.line, "turn must be L or R: \"" + turn + "\"");
    r.R = numField(d.fields, 9, file, d.line, "R");
    if (r.linetype == kLineStraight) r.R = 0.0;
    r.angle = numField(d.fields, 11, file, d.line, "angle");
    // Only the first row's start point, azimuth and chainage are data; the rest is recomputed.
    if (!rows.empty()) r.X = r.Y = r.b = r.Chainage = std::nullopt;
    rows.push_back(std::move(r));
  }
  if (!rows[0].X || !rows[0].Y || !rows[0].b)
    throw InputError({file, 0, "the first element needs x, y and b"});
  if (!rows[0].Chainage) rows[0].Chainage = 0.0;
  return rows;
}

TchnRows readBreaks(const std::string& file) {
  TchnRows rows;
  int num = 1;
  for (const DataLine& d : readData(file, 0)) {
    if (d.fields.size() < 3 || d.fields.size() > 4)
      badInput(file, d.line, "expected K1,K2C,K2[,kin]");
    TchnRow r;
    r.num = num++;
    r.K1 = numField(d.fields, 0, file, d.line, "K1");
    r.K2C = trim(d.fields[1]);
    r.K2 = numField(d.fields, 2, file, d.line, "K2");
    r.kin = numField(d.fields, 3, file, d.line, "kin");
    rows.push_back(std::move(r));
  }
  return rows;
}

struct ProfileLine {
  int line = 0;
  TprofileRow row;
};

std::vector<ProfileLine> readProfile(const std::string& file) {
  std::vector<ProfileLine> rows;
  for (const DataLine& d : readData(file, 1)) {
    if (d.fields.size() < 2 || d.fields.size() > 3)
      badInput(file, d.line, "expected chainage,height[,R]");
    ProfileLine p;
    p.line = d.line;
    const std::string c = trim(d.fields[0]);
    if (c.find_first_of("Kk+") != std::string::npos) {
      if (!parsePrintedChainage(c)) badInput(file, d.line, "not a chainage: \"" + c + "\"");
      p.row.chnOuter = c;
    } else {
      p.row.Chainage = numField(d.fields, 0, file, d.line, "chainage");
      if (!p.row.Chainage) badInput(file, d.line, "the chainage is required");
    }
    p.row.Height = numField(d.fields, 1, file, d.line, "height");
    if (!p.row.Height) badInput(file, d.line, "the height is required");
    p.row.R = numField(d.fields, 2, file, d.line, "R");
    if (p.row.R && *p.row.R < 0) badInput(file, d.line, "R must not be negative");
    rows.push_back(std::move(p));
  }
  return rows;
}

// Places the grade points through the project's breaks (the chain name must match) and
// checks that their chainages increase.
TprofileRows placeProfile(const TroadDM& dm, const std::vector<ProfileLine>& lines,
                          const std::string& file) {
  TprofileRows rows;
  for (const ProfileLine& l : lines) {
    TprofileRow r = l.row;
    if (!r.chnOuter.empty()) {
      r.Chainage = dm.chainageIner(r.chnOuter, false);
      if (!r.Chainage) badInput(file, l.line, "里程 " + r.chnOuter + " 不在断链表的任何一链内");
    }
    if (!rows.empty() && !(*r.Chainage > *rows.back().Chainage))
      badInput(file, l.line, "变坡点的里程须比上一行的大");
    rows.push_back(std::move(r));
  }
  return rows;
}

// Opens a project; conversion messages go to standard error.
void openRoad(TroadDM& dm, const std::string& path) {
  TroadRun r;
  try {
    r = dm.openProject(path);
  } catch (const std::exception& e) {
    throw UsageError(std::string(kRoadOpenFailed) + " " + e.what());
  }
  // What went wrong in the project is said of the project's file.
  for (const std::string& l : r.runInfo) std::cerr << (r.ok ? "" : path + ": ") << l << '\n';
  if (!dm.roadCanQuery()) throw std::runtime_error(path + ": 线路没有元素，不能查询");
}

// An azimuth (radians) as d.mmss rounded to hundredths of a second, carried, in [0, 360).
std::string azimuthText(double rad) {
  const double deg = normRadC(rad) * 180.0 / kPi;
  double hundredths = std::nearbyint(deg * 360000.0);
  if (hundredths >= 360.0 * 360000.0) hundredths = 0;
  const double d = std::floor(hundredths / 360000.0);
  const double rest = hundredths - d * 360000.0;
  const double m = std::floor(rest / 6000.0);
  const double s = rest - m * 6000.0;
  return fmtNum(24, 6, d + m / 100.0 + s / 1e6);
}

std::string metres(double x) { return fmtNum(24, 4, x); }

// A chainage operand: printed when it carries a chain name or "+", otherwise continuous.
std::optional<double> chainageOperand(const TroadDM& dm, const std::string& text, bool ignore,
                                      std::string& why) {
  const std::string t = trim(text);
  if (t.find_first_of("Kk+") == std::string::npos) {
    double v = 0;
    if (!tryTxtToFloat(t, v) || !std::isfinite(v)) {
      why = "里程不是数: " + t;
      return std::nullopt;
    }
    return v;
  }
  const auto c = dm.chainageIner(t, ignore);
  if (!c) why = "里程 " + t + " 不在断链表的任何一链内";
  return c;
}

// Runs a query for the operands on the command line, or for every line of standard input
// when the operands are "-". `query` returns the result text or nothing (with `why` set).
using Query = std::optional<std::string> (*)(TroadDM&, const TStrings&, const Args&,
                                             std::string& why);
// With `variadic` (one operand a query) any number of operands may follow FILE.rd.
int runQueries(const std::vector<std::string>& args, Options options, std::size_t operands,
               const char* header, Query query, bool variadic = false) {
  const Args a = parseArgs(args, options);
  const auto& p = a.positional;
  const bool batch = p.size() == 2 && p[1] == "-";
  if (p.empty() || (!batch && !(variadic ? p.size() >= 2 : p.size() == operands + 1)))
    throw UsageError("expected FILE.rd and " + std::to_string(operands) +
                     (operands == 1 ? " operand" : " operands") + ", or FILE.rd -");
  TroadDM dm;
  openRoad(dm, p[0]);
  // One query a line; a line that cannot be read is named and answered with an empty line,
  // like a query without result, and the rest still run.
  struct Item {
    TStrings fields;
    int line = 0;
    std::string bad;  // why the line cannot be read
  };
  std::vector<Item> items;
  if (batch) {
    const std::vector<std::string> lines = readInputLines("-");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (trim(lines[i]).empty()) continue;
      Item it{operands == 1 ? TStrings{lines[i]} : splitStr(lines[i], ","),
              static_cast<int>(i) + 1,
              {}};
      if (it.fields.size() != operands)
        it.bad = "expected " + std::to_string(operands) + " values separated by \",\"";
      items.push_back(std::move(it));
    }
  } else if (variadic) {
    for (std::size_t i = 1; i < p.size(); ++i) items.push_back({TStrings{p[i]}, 0, {}});
  } else {
    items.push_back({TStrings(p.begin() + 1, p.end()), 0, {}});
  }
  std::string out;
  if (a.has("table")) out += std::string(header) + "\n";
  bool allOk = true, inputOk = true;
  for (const Item& it : items) {
    std::string why = it.bad;
    bool unreadable = !it.bad.empty();
    std::optional<std::string> r;
    if (!unreadable) {
      try {
        r = query(dm, it.fields, a, why);
      } catch (const UsageError& e) {
        if (!batch) throw;
        why = e.what();
        unreadable = true;
      }
    }
    if (r) {
      out += *r + "\n";
    } else {
      if (unreadable) inputOk = false;
      allOk = false;
      out += "\n";
      printInputError({batch ? inputName("-") : std::string(), batch ? it.line : 0, why});
    }
  }
  std::cout << out;
  if (!inputOk) return exitUsage;
  return allOk ? exitOk : exitFailed;
}

double number(const std::string& text, const char* what) {
  double v = 0;
  const std::string t = trim(text);
  if (t.empty() || !tryTxtToFloat(t, v) || !std::isfinite(v))
    throw UsageError(std::string(what) + " is not a number: \"" + t + "\"");
  return v;
}

std::optional<std::string> pointQuery(TroadDM& dm, const TStrings& f, const Args& a,
                                      std::string& why) {
  const double e = number(f[1], "OFFSET");
  const auto c = chainageOperand(dm, f[0], a.has("ignore-chain"), why);
  if (!c) return std::nullopt;
  const auto p = dm.chainPoint(*c, e);
  if (!p) {
    why = "里程 " + trim(f[0]) + " 不在线路上";
    return std::nullopt;
  }
  return metres(p->x) + "," + metres(p->y) + "," + azimuthText(p->b);
}

std::optional<std::string> stationQuery(TroadDM& dm, const TStrings& f, const Args&,
                                        std::string& why) {
  const coor_2 pnt{number(f[0], "X"), number(f[1], "Y")};
  const auto s = dm.chainReverse(pnt);
  if (!s) {
    why = "点 " + trim(f[0]) + "," + trim(f[1]) + " 不在线路的任何元素上";
    return std::nullopt;
  }
  return metres(s->chainage) + "," + metres(s->signedOffset());
}

std::optional<std::string> printedQuery(TroadDM& dm, const TStrings& f, const Args&,
                                        std::string& why) {
  const double c = number(f[0], "VALUE");
  const auto t = dm.chainageOuter(c);
  if (!t) {
    why = "连续里程 " + trim(f[0]) + " 不在断链表的任何一链内";
    return std::nullopt;
  }
  return csvField(*t);  // a chain name may hold a comma or a quote
}

std::optional<std::string> continuousQuery(TroadDM& dm, const TStrings& f, const Args& a,
                                           std::string& why) {
  const auto c = dm.chainageIner(trim(f[0]), a.has("ignore-chain"));
  if (!c) {
    why = "里程 " + trim(f[0]) + " 不在断链表的任何一链内";
    return std::nullopt;
  }
  return metres(*c);
}

std::optional<std::string> profileQuery(TroadDM& dm, const TStrings& f, const Args& a,
                                        std::string& why) {
  const auto c = chainageOperand(dm, f[0], a.has("ignore-chain"), why);
  if (!c) return std::nullopt;
  const auto h = dm.profileHeight(false, *c);
  if (!h) {
    why = "线路没有纵坡，不能计算高程";
    return std::nullopt;
  }
  return metres(*c) + "," + fmtNum(24, 6, *h);
}

}  // namespace

constexpr Option kIgnoreChainOption{
    "ignore-chain", "", "", "",
    "a printed chainage need not carry the road's chain name (default: it must)"};
constexpr Option kHeaderOption{"table", "", "", "", "prints a header line first"};

constexpr Option kPointOptions[] = {kIgnoreChainOption, kHeaderOption};
const Options roadPointOptions{kPointOptions};
const Options roadProfileOptions{kPointOptions};
constexpr Option kStationOptions[] = {kHeaderOption};
const Options roadStationOptions{kStationOptions};
const Options roadPrintedOptions{kStationOptions};
constexpr Option kContinuousOptions[] = {
    {"ignore-chain", "", "", "", "the chain name need not match (default: it must)"},
    kHeaderOption};
const Options roadContinuousOptions{kContinuousOptions};

constexpr Option kRoadNewOptions[] = {
    {"jd", "FILE", "", "", "jdName,X,Y,R,L1,L2 (m)"},
    {"hwjd", "FILE", "", "", "JDname,X,Y,JDCOuter,R,LS1,LS2,A1,A2 (m)"},
    {"elements", "FILE", "", "", "the element table as `road elements` prints it"},
    {"breaks", "FILE", "", "", "chainage breaks K1,K2C,K2[,kin] (default none)"},
    {"dk", "NAME", "DK", "", "chain name of printed chainages"},
    {"profile", "FILE", "", "",
     "vertical profile chainage,height[,R] (m): grade points in chainage order,\n"
     "printed or continuous chainages, R the vertical curve's radius (default none)"},
};
const Options roadNewOptions{kRoadNewOptions};

const Options roadElementsOptions{};
const Options roadLandXmlExportOptions{};
const Options roadLandXmlImportOptions{};

constexpr Option kRoadStakesOptions[] = {
    {"from", "C", "", "", "first chainage, printed or continuous (required)"},
    {"to", "C", "", "", "last chainage, printed or continuous (required); no stake beyond it"},
    {"step", "S", "", "m",
     "step in m (required); 0 gives the stakes of the first chainage only; at most\n"
     "100000 stakes"},
    {"offsets", "E,...", "0", "m", "offsets in m, right of the centre line positive"},
    kIgnoreChainOption,
    kHeaderOption,
};
const Options roadStakesOptions{kRoadStakesOptions};

int roadNew(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, roadNewOptions);
  if (a.positional.size() != 1) throw UsageError("expected one project file FILE.rd");
  // Neither the name given nor the file written (the name with ".rd") may be an input.
  for (const char* in : {"jd", "hwjd", "elements", "breaks", "profile"})
    if (a.has(in)) {
      refuseSameFile(a.value(in), a.positional[0]);
      refuseSameFile(a.value(in), roadProjectPath(a.positional[0]));
    }
  const int given = a.has("jd") + a.has("hwjd") + a.has("elements");
  if (given != 1) throw UsageError("give exactly one of --jd, --hwjd and --elements");
  TroadDM dm;
  dm.options.defaultDK = a.setting("dk");
  if (a.has("breaks")) writeChnRows(dm.ADO_CHNdef, readBreaks(a.value("breaks")));
  std::vector<ProfileLine> profile;
  if (a.has("profile")) profile = readProfile(a.value("profile"));
  TroadPage page = TroadPage::jd;
  if (a.has("jd")) {
    writeRoadJDRows(dm.ado_RoadJD, readJD(a.value("jd")));
  } else if (a.has("hwjd")) {
    writeHwjdRows(dm.ADO_hwjd, readHwjd(a.value("hwjd")));
    page = TroadPage::hwjd;
  } else {
    writeElmRows(dm.ado_elm, readElements(a.value("elements")));
    page = TroadPage::elements;
  }
  const TtransformResult t = dm.transform_elmDef(page);
  printLines(std::cerr, t.runInfo);
  if (!t.ok) return exitFailed;
  const TroadRun c = dm.chnStack();
  printLines(std::cerr, c.runInfo);
  if (!c.ok) return exitFailed;
  if (a.has("profile")) {
    writeProfileRows(dm.ADO_i, placeProfile(dm, profile, a.value("profile")));
    const TroadRun p = dm.calcProfile();
    printLines(std::cerr, p.runInfo);
    if (!p.ok) return exitFailed;
  }
  const std::string path = dm.saveProject(a.positional[0]);
  const auto range = elementRange(readElmRows(dm.ado_elm));
  std::cout << path + ": " + std::to_string(dm.ado_elm.storedRowCount()) + " 个线元, 连续里程 " +
                   metres(range->first) + " - " + metres(range->last) + ", 断链 " +
                   std::to_string(dm.ADO_CHNdef.storedRowCount()) + " 行" +
                   (a.has("profile")
                        ? ", 变坡点 " + std::to_string(dm.ADO_i.storedRowCount()) + " 个"
                        : std::string()) +
                   "\n";
  return exitOk;
}

int roadElements(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, roadElementsOptions);
  if (a.positional.size() != 1) throw UsageError("expected one project file FILE.rd");
  TroadDM dm;
  openRoad(dm, a.positional[0]);
  printLines(std::cout, dm.elem2Txt());
  return exitOk;
}

int roadPoint(const std::vector<std::string>& args) {
  return runQueries(args, roadPointOptions, 2, "x,y,azimuth_dms", pointQuery);
}

int roadStation(const std::vector<std::string>& args) {
  return runQueries(args, roadStationOptions, 2, "chainage,offset", stationQuery);
}

int roadPrinted(const std::vector<std::string>& args) {
  return runQueries(args, roadPrintedOptions, 1, "printed", printedQuery);
}

int roadContinuous(const std::vector<std::string>& args) {
  return runQueries(args, roadContinuousOptions, 1, "continuous", continuousQuery);
}

int roadProfile(const std::vector<std::string>& args) {
  return runQueries(args, roadProfileOptions, 1, "chainage,H", profileQuery, true);
}

int roadStakes(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, roadStakesOptions);
  if (a.positional.size() != 1) throw UsageError("expected one project file FILE.rd");
  for (const char* o : {"from", "to", "step"})
    if (!a.has(o)) throw UsageError(std::string("--") + o + " is required");
  const double step = number(a.value("step"), "--step");
  std::vector<double> offsets;
  for (const std::string& f : splitStr(a.setting("offsets"), ","))
    offsets.push_back(number(f, "--offsets"));
  TroadDM dm;
  openRoad(dm, a.positional[0]);
  std::string why;
  const auto from = chainageOperand(dm, a.value("from"), a.has("ignore-chain"), why);
  if (!from) throw UsageError("--from: " + why);
  const auto to = chainageOperand(dm, a.value("to"), a.has("ignore-chain"), why);
  if (!to) throw UsageError("--to: " + why);
  const auto series = stakeChainages(*from, *to, step, why);
  if (!series) throw UsageError(why);
  if (series->size() * offsets.size() > kMaxStakeRows)
    throw UsageError("more than " + std::to_string(kMaxStakeRows) +
                     " stakes: a larger --step or a shorter range");
  const TroadGeometry g = dm.geometry();
  std::string out;
  if (a.has("table")) out += "chainage_text,offset,X,Y,H,azimuth_dms\n";
  bool allOk = true;
  for (double c : *series) {
    const std::string text = g.outer(c).value_or(std::string());
    if (text.empty()) {
      allOk = false;
      printInputError({std::string(), 0, "连续里程 " + metres(c) + " 不在断链表的任何一链内"});
    }
    const auto h = g.height(c);
    for (double e : offsets) {
      const auto p = g.point(c, e);
      if (!p) throw std::runtime_error("里程 " + metres(c) + " 不在线路上");
      out += csvField(text) + "," + metres(e) + "," + metres(p->x) + "," + metres(p->y) + "," +
             (h ? metres(*h) : std::string()) + "," + azimuthText(p->b) + "\n";
    }
  }
  std::cout << out;
  return allOk ? exitOk : exitFailed;
}

int roadLandXmlExport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, roadLandXmlExportOptions);
  if (a.positional.size() != 2) throw UsageError("expected FILE.rd and OUT.xml");
  refuseSameFile(a.positional[0], a.positional[1]);
  TroadDM dm;
  openRoad(dm, a.positional[0]);
  const std::string name = std::filesystem::path(a.positional[0]).stem().string();
  const TroadRun r = dm.exportLandXml(a.positional[1], name);
  printLines(std::cerr, r.runInfo);
  if (!r.ok) return exitFailed;
  std::cout << a.positional[1] + ": " + std::to_string(dm.ado_elm.storedRowCount() - 1) +
                   " 个线元, 断链 " + std::to_string(dm.ADO_CHNdef.storedRowCount()) +
                   " 行, 变坡点 " + std::to_string(dm.ADO_i.storedRowCount()) + " 个\n";
  return exitOk;
}

int roadLandXmlImport(const std::vector<std::string>& args) {
  const Args a = parseArgs(args, roadLandXmlImportOptions);
  if (a.positional.size() != 2) throw UsageError("expected IN.xml and FILE.rd");
  refuseSameFile(a.positional[0], a.positional[1]);
  refuseSameFile(a.positional[0], roadProjectPath(a.positional[1]));
  TroadDM dm;
  const std::string target = roadProjectPath(a.positional[1]);
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    try {
      printLines(std::cerr, dm.openProject(target).runInfo);
    } catch (const std::exception& e) {
      throw UsageError(std::string(kRoadOpenFailed) + " " + e.what());
    }
  }
  const TroadRun r = dm.importLandXml(a.positional[0]);
  printLines(std::cerr, r.runInfo);
  if (!r.ok) throw UsageError(a.positional[0] + ": 没有导入");
  const std::string path = dm.saveProject(target);
  std::cout << path + ": " + std::to_string(dm.ado_elm.storedRowCount()) + " 个线元, 断链 " +
                   std::to_string(dm.ADO_CHNdef.storedRowCount()) + " 行, 变坡点 " +
                   std::to_string(dm.ADO_i.storedRowCount()) + " 个\n";
  return exitOk;
}

}  // namespace kvt::cli
