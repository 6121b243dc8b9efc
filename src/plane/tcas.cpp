// TCAS PG0 records: a header of constants, then blocks of direction, distance and zenith
// observations per station.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "plane/record_util.h"

namespace kvt {

using namespace rec;

bool readTcasError(std::string_view text, int& value) {
  const std::string t = trim(text);
  if (t.empty() || t.size() > 3 || t.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int v = txtToInt(t);
  if (v > 255) return false;
  value = v;
  return true;
}

namespace {

struct entry {
  double value = 0.0;
  int code = 0;        // validity; 0 never filled or not valid
  double extra = 0.0;  // distance: packed meteorological value; zenith: instrument − target height
};

struct stationdata {
  std::string name;
  std::vector<std::string> aims;
  std::vector<entry> LL, SS, VV;
  std::size_t target(const std::string& t) {
    for (std::size_t i = 0; i < aims.size(); ++i)
      if (aims[i] == t) return i;
    aims.push_back(t);
    LL.emplace_back();
    SS.emplace_back();
    VV.emplace_back();
    return aims.size() - 1;
  }
};

double headerNumber(const TStrings& record, std::size_t line, std::size_t fieldNo,
                    const char* what) {
  const TStrings f = splitStr(record[line], ",");
  const int no = static_cast<int>(line) + 1;
  return number(field(f, fieldNo, no, what), no, what);
}

// The constants of the header: direction precision, the distance's additive and
// multiplicative constants, the meteorological constants A and B, the refraction radius R.
struct TtcasConstants {
  double dirPrecision, addConst, mulConst, metA, metB, radius;
};

TtcasConstants tcasConstants(const TStrings& record) {
  if (record.size() < 9)
    throw TrecordError(static_cast<int>(record.size()), "TCAS记录不足9行，没有完整的头部");
  TtcasConstants c{};
  c.dirPrecision = headerNumber(record, 0, 2, "方向精度");
  c.addConst = headerNumber(record, 1, 3, "加常数");
  c.mulConst = headerNumber(record, 1, 4, "乘常数");
  c.metA = headerNumber(record, 7, 3, "气象常数A");
  c.metB = headerNumber(record, 7, 4, "气象常数B");
  c.radius = headerNumber(record, 8, 3, "折光半径R");
  return c;
}

// The station of a block's "@" line (made when new); the block's observation kind and
// validity code and the instrument height.
stationdata& tcasBlock(const TStrings& f, int no, std::vector<stationdata>& stations, int& kind,
                       int& code, double& instHeight) {
  const std::string name = trim(f[1]);
  instHeight = number(f[2], no, "仪器高");
  const std::string k = trim(f[3]);
  if (k.size() < 2) throw TrecordError(no, "观测类型代码\"" + k + "\"中没有有效码");
  const std::string v = k.substr(1);
  if (v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos)
    throw TrecordError(no, "观测类型代码\"" + k + "\"的有效码不是一至两位数字");
  kind = k[0] - '0';
  code = txtToInt(v);
  for (auto& s : stations)
    if (s.name == name) return s;
  stations.push_back({name, {}, {}, {}, {}});
  return stations.back();
}

// The stations with their observations: directions (kind 4), distances (5) and zenith angles
// (6) by target, the last of each kind counting.
std::vector<stationdata> tcasStations(const TStrings& record) {
  std::vector<stationdata> stations;
  stationdata* cur = nullptr;
  int kind = 0, code = 0;
  double instHeight = 0.0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const int no = static_cast<int>(i) + 1;
    const TStrings f = splitStr(record[i], ",");
    if (f.size() < 5) continue;
    const std::string first = trim(f[0]);
    if (first == "@") {
      cur = &tcasBlock(f, no, stations, kind, code, instHeight);
      continue;
    }
    if (first != "-") {
      cur = nullptr;  // the block ends; observations until the next block are not read
      continue;
    }
    if (!cur) continue;
    const std::size_t t = cur->target(trim(f[1]));
    if (kind == 4) {
      cur->LL[t] = {number(f[2], no, "方向值"), code, 0.0};
    } else if (kind == 5) {
      cur->SS[t] = {number(f[3], no, "斜距"), code, number(f[2], no, "气象数据")};
    } else if (kind == 6) {
      const double th = number(f[2], no, "目标高");
      cur->VV[t] = {number(f[4], no, "天顶距"), code, instHeight - th};
    }
  }
  return stations;
}

// Reduced horizontal distance d and height difference dh of a target with a valid distance s
// and zenith angle v.
void tcasReduce(const TtcasConstants& c, const entry& s, const entry& v, double& d, double& dh) {
  // The packed value ppppp.ttt holds the pressure to 0.1 hPa and the temperature in whole
  // degrees; read it from its digits, not from the binary fraction.
  if (!(std::abs(s.extra) < 1e12)) throw TrecordError(0, "气象数据超出范围");
  const long long packed = std::llround(s.extra * 1000.0);
  double p = static_cast<double>(packed / 100) / 10.0;
  double t = static_cast<double>(packed % 100);
  if (p > 9000.0) {
    p -= 9000.0;
    t = -t;
  }
  const double s1 = s.value + s.value * c.mulConst / 1e6 + c.addConst / 1000.0;
  const double s2 = s1 + s1 * (c.metA - c.metB * p / 10000.0 / (1.0 + t / 273.16)) / 1e6;
  d = s2 * std::sin(rad(v.value));
  dh = s2 * std::cos(rad(v.value)) + v.extra + d * d / (2.0 * c.radius);
}

}  // namespace

TStrings convertTCAS(const TStrings& record, const tcasOptions& options) {
  if (options.fixedError < 0 || options.fixedError > 255 || options.ppmError < 0 ||
      options.ppmError > 255)
    throw std::invalid_argument("固定误差和比例误差须为0至255的整数");
  const TtcasConstants c = tcasConstants(record);
  std::vector<stationdata> stations = tcasStations(record);
  TStrings out;
  if (options.heights) {
    if (!(c.radius > 0.0)) throw TrecordError(9, "折光半径R不是正数，无法计算高差");
    for (auto& st : stations)
      for (std::size_t t = 0; t < st.aims.size(); ++t) {
        if (st.SS[t].code == 0 || st.VV[t].code == 0) continue;
        double d = 0.0, dh = 0.0;
        tcasReduce(c, st.SS[t], st.VV[t], d, dh);
        out.push_back(st.name + "," + st.aims[t] + "," + f4(dh) + "," + f4(d / 1000.0));
      }
    return out;
  }
  out.push_back(fmtNum(24, 2, c.dirPrecision) + "," + fmtNum(4, 0, options.fixedError) + "," +
                fmtNum(4, 0, options.ppmError));
  for (auto& st : stations) {
    if (st.aims.empty()) continue;
    out.push_back(st.name);
    for (std::size_t t = 0; t < st.aims.size(); ++t) {
      if (st.LL[t].code != 0) out.push_back(st.aims[t] + ",L," + dmsText(st.LL[t].value, 6));
      if (st.SS[t].code != 0 && st.VV[t].code != 0) {
        double d = 0.0, dh = 0.0;
        tcasReduce(c, st.SS[t], st.VV[t], d, dh);
        out.push_back(st.aims[t] + ",S," + f4(d));
      }
    }
  }
  return out;
}

}  // namespace kvt
