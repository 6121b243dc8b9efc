// Processed baselines from the report files of receiver processing programs (Pinnacle, LGO,
// TGO, CosaGPS "*.3DGPSVector") into the common extracted baseline line, the antenna-height
// correction of extracted lines, and their reductions to the plane grid (`vct2d`) and to
// latitude and longitude (`BLHvct`).
//
// Extracted baseline line, fields separated by commas (record `tvectordata`):
//   this, that, dx, dy, dz (m), dxx, dyy, dzz, dxy, dxz, dyz (the covariance unit chosen),
//   session, status ("3"), x, y, z (start position: latitude and longitude d.mmss and
//   ellipsoidal height, or geocentric X, Y, Z).
// TGO and CosaGPS lines stop after the covariances (and the session); they carry no position.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/fields.h"
#include "foundations/input_error.h"
#include "foundations/matrix.h"
#include "foundations/survey_types.h"
#include "geodesy/ellipsoid.h"

namespace kvt {

// A start position whose Euclidean norm is below this (m) is geodetic (latitude, longitude in
// d.mmss and a height); geocentric positions on the earth are all far above it.
inline constexpr double kGeodeticNormLimit = 1.0e6;

struct tvectordata {
  std::string this_, that;
  double dx = 0, dy = 0, dz = 0;
  double dxx = 0, dyy = 0, dzz = 0, dxy = 0, dxz = 0, dyz = 0;
  std::string session, status;
  double x = 0, y = 0, z = 0;
  bool hasPosition = false;  // fields 14-16 were given
  int fields = 0;            // fields of the line read
  // The covariance as a 3×3 matrix.
  twoarray cov() const;
};

// Reads an extracted line (at least 11 fields). False with the reason in `problem`.
bool readVectorLine(std::string_view line, tvectordata& v, std::string& problem);
// The records of extracted lines, blank lines skipped. A line that does not read is left out
// with a record in `errors` (its line number in `lines`, the reason and "，此行跳过").
std::vector<tvectordata> readVectorLines(const TStrings& lines, TinputErrors& errors);
// Number of fields of a whole extracted line (this, that ... status, x, y, z).
inline constexpr std::size_t kVectorLineFields = 16;
// The extracted line with the fields it does not give (status, position) added empty, so that
// it has kVectorLineFields fields.
std::string fullVectorLine(const std::string& line);
// Whether the start position is geodetic (kGeodeticNormLimit).
bool positionIsGeodetic(const tvectordata& v);
// The start position as geocentric X, Y, Z on `e` (geodetic values converted).
coor_3 startXYZ(const tvectordata& v, const TEllipse& e);

// Text of a covariance entry: at least 9 decimals and at least 10 significant digits.
std::string covText(double v);
// Text of an angle in d.mmss with 9 decimals, from radians.
std::string dmsText9(double rad);
// The extracted line of a record: components with 4 decimals, covariances by covText,
// position (when hasPosition) latitude and longitude with 9 decimals and height with 4 when
// geodetic, 4 decimals each when geocentric.
std::string vectorLineText(const tvectordata& v);

// Asked for the session label of a report file: prompt "输入时段号:" + file name and the
// default answer; returns the answer.
using TsessionPrompt =
    std::function<std::string(const std::string& prompt, const std::string& def)>;
// The last 5 characters of the file name without folder and extension.
std::string defaultSessionOf(const std::string& fileName);

// What a reader gives: the lines, messages for the window (screening, counts) and the input
// records (file and line) of what was skipped.
struct TextractResult {
  TStrings lines;
  TStrings messages;
  TinputErrors errors;
  bool stopped = false;  // Pinnacle: a misplaced "PROCESSED VECTORS" ended the file
};

struct TpinnacleParam {
  bool fixedOnly = true;   // "固定解(Fixed)"
  bool ratioCheck = true;  // "Ratio >90%"
  bool sdCheck = true;     // "基线标准差"
  bool rdopCheck = true;   // "RDOP <0.4"
  double ratioLimit = 0.9, rdopLimit = 0.4;
  double a = 3.0, b = 1.0;  // receiver's nominal precision, mm and ppm
  double unitFactor = 1.0;  // 1 for m², 10000 for cm²
};
void readPinnacle(const std::string& fileName, const TStrings& lines, const TpinnacleParam& p,
                  const TsessionPrompt& prompt, TextractResult& out);

struct TlgoParam {
  bool fileSession = false;  // "时段号自动按文件添加"
  double unitFactor = 1.0;
};
void readLGO(const std::string& fileName, const TStrings& lines, const TlgoParam& p,
             const TsessionPrompt& prompt, TextractResult& out);

struct TGOGPSVctParam {
  std::string vectormarkLineStr = "[GPS]";
  bool vctSession = false;  // "区分时段"
  int synchroMiniutes = 10;
  double DxyzUnit = 1.0;
};
void readTGO(const std::string& fileName, const TStrings& lines, const TGOGPSVctParam& p,
             TextractResult& out);

struct TcosaParam {
  bool autoSession = true;       // "自动添加时段号(s1,s2...)"
  bool independentOnly = false;  // "仅独立基线向量"
};
// sessionCounter counts the headers over all files (starts at 0).
void readCosa(const std::string& fileName, const TStrings& lines, const TcosaParam& p,
              int& sessionCounter, TextractResult& out);

// The report kinds and the settings of one extraction run over several files.
enum class TreportKind { pinnacle, lgo, tgo, cosa };
struct TextractParam {
  double unitFactor = 10000.0;  // every reader's covariance unit factor (1 m², 10000 cm²)
  TpinnacleParam pinnacle;
  TlgoParam lgo;
  TGOGPSVctParam tgo;
  TcosaParam cosa;
  TsessionPrompt prompt;  // none: the default answer
  // Told before each file (fraction done, file name); false stops the run there, keeping the
  // lines of the files read before (`stopped` is then set).
  std::function<bool(double fraction, const std::string& file)> progress;
};
// Reads the report files in order into one result. A file that does not exist or cannot be
// read gives a record "... 文件不存在" (or the reason) and is skipped; a Pinnacle file that
// stops early keeps what was extracted before it and from the other files.
// `read` gives a file's lines (throws naming the file when it cannot); none: readTextLines.
using TlineReader = std::function<TStrings(const std::string& path)>;
void extractReports(TreportKind kind, const std::vector<std::string>& paths, const TextractParam& p,
                    TextractResult& out, const TlineReader& read = {});

// "按单个文件保存": the lines of one report saved as the report's name with the extension ".vct"
// in `folder` (replaced atomically); returns the path ("已保存提取的基线文件：" + path).
std::string vctFileFor(const std::string& reportPath, const std::string& folder);
std::string saveVctFile(const std::string& reportPath, const std::string& folder,
                        const TStrings& lines);

// ---- antenna heights ----
struct TantData {
  std::string serial, pname, sessn;
  double antslope = 0;
};
struct Tantlib {
  std::string serial, antname;
  double offR = 0, offH = 0;
};
std::vector<Tantlib> readAntLib(const TStrings& lines);
std::vector<TantData> readAntHeights(const TStrings& lines);
// As above; a line that looks like data but cannot be read (too few fields, a number that does
// not read) is recorded in `skipped` as line n of `source` (a warning: the rest is read). The
// template's lines are not data.
std::vector<Tantlib> readAntLib(const TStrings& lines, TinputErrors& skipped,
                                const std::string& source);
std::vector<TantData> readAntHeights(const TStrings& lines, TinputErrors& skipped,
                                     const std::string& source);
// The template lines of the two boxes.
TStrings antHeightTemplate();
TStrings antLibTemplate();

// Corrects extracted lines for the antenna heights: lines are rewritten in place; a line that
// cannot be corrected (no start position, a slant height below the antenna's offset radius,
// numbers that do not read) is left out of `lines` with a record. messages: the report lines
// ("计入天线高度，已修改提取的向量！" and the baselines whose heights were missing).
void antennaCorrect(TStrings& lines, const std::vector<TantData>& heights,
                    const std::vector<Tantlib>& lib, TStrings& messages, TinputErrors& errors,
                    const std::string& fileName = {});
// The height of the antenna reference point above the mark: √(s² − offR²) − offH, negated for a
// negative slant s. False when |s| < offR.
bool antennaHeight(double slant, const Tantlib& ant, double& h);

// ---- reductions ----
struct Tvct2d {
  std::string this_, that, sessn;
  double DX = 0, DY = 0, S = 0;
  double Dxx = 0, Dyy = 0, Dxy = 0;
};
// The line reduced to the grid of `e` (the project ellipsoid already raised for the projection
// height), central meridian L0 (radians), east constant Y0 (m). False when the line has no
// start position or the results are not finite numbers (a position far off the earth).
bool vct2d(const tvectordata& v, const TEllipse& e, double L0, double Y0, Tvct2d& out);
// The 2×3 Jacobian ∂(x, y)/∂(X, Y, Z) at a geocentric point.
twoarray gridJacobian(const TEllipse& e, const coor_3& XYZ, double L0);

struct TBLHvct {
  std::string this_, that, sessn;
  double dB = 0, dL = 0, dH = 0;  // dB, dL in d.mmss, dH in m
  // F C Fᵀ in the order BB, LL, HH, BL, BH, LH, with F = ∂(B, L, H)/∂(X, Y, Z) at the end point
  // (B, L in radians, per metre) and C the line's covariance as it is (cm² in the table): the
  // B and L entries are rad² × 10⁻⁴, the H entry cm².
  double c[6] = {0, 0, 0, 0, 0, 0};
};
// The line reduced to latitude and longitude differences on `e` (start and end as in vct2d).
bool BLHvct(const tvectordata& v, const TEllipse& e, TBLHvct& out);

}  // namespace kvt
