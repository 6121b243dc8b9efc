/*
 * Lays recorded levelling lines out as field-book pages, each a TfieldBookSheet of 8 columns
 * filled through a sheetWriter, which records cell texts, merged ranges and bordered ranges.
 * buildFieldBook splits each line's stations into pages of stnsumPerpage stations. Every page gets
 * the same 8-row header from writeHeader, then a block of 4 rows per station from writeStation. A
 * line's running sums carry on across its page breaks and start afresh with the next line.
 */
#include "levelling/field_book.h"

#include <algorithm>

#include "foundations/numtext.h"

namespace kvt {

namespace {

// Column numbers of the sheet, A = 1 to H = 8, matching TsheetRange's columns counted from 1.
enum { A = 1, B, C, D, E, F, G, H };

// Distances get 2 decimals; staff readings and height differences get 5.
std::string dist(double x) { return fmtNum(16, 2, x); }
std::string reading(double x) { return fmtNum(16, 5, x); }

class sheetWriter {
 public:
  explicit sheetWriter(TfieldBookSheet& s) : s_(s) {}
  void set(int row, int col, std::string text) { s_.cells[{row, col}] = std::move(text); }
  void merge(int r1, int c1, int r2, int c2) { s_.merged.push_back({r1, c1, r2, c2}); }
  void border(int r1, int c1, int r2, int c2) { s_.bordered.push_back({r1, c1, r2, c2}); }

 private:
  TfieldBookSheet& s_;
};

void writeHeader(sheetWriter& w, const TlevelLine& line, const levelOutParam& p, bool forDocument) {
  w.set(1, A, "项目名称:");
  w.set(1, B, p.projectName);
  w.merge(1, B, 1, C);
  w.set(1, D, "测量单位:");
  w.set(1, E, p.svyAgent);
  w.merge(1, E, 1, F);
  w.set(1, G, "测量人员:");
  w.merge(1, G, 1, H);
  TStrings names = splitStr(p.svyors, ",");
  // Pads the list to at least four names so the four cells below always have an entry; missing
  // names stay blank.
  names.resize(std::max<std::size_t>(names.size(), 4));
  w.set(2, G, trim(names[0]));
  w.set(2, H, trim(names[1]));
  w.set(3, G, trim(names[2]));
  w.set(3, H, trim(names[3]));
  w.set(4, G, "仪器:" + p.instrument);
  w.merge(4, G, 4, H);

  w.set(2, A, "测段：");
  w.set(2, B, line.startName + " → " + line.endName);
  w.merge(2, B, 2, D);
  w.set(2, E, "日期");
  w.set(3, A, forDocument ? "开始时间:" : "开始时间");
  w.set(3, C, "天气");
  w.set(3, D, p.whether);
  w.set(3, E, "气温");
  w.set(4, A, forDocument ? "结束时间:" : "结束时间");
  w.set(4, C, "呈像");
  w.set(4, D, p.imaging);
  w.set(4, E, "道路");
  w.set(4, F, p.road);

  w.set(5, A, "测站号");
  w.merge(5, A, 8, A);
  w.set(5, B, "后距1");
  w.set(5, C, "后距2");
  w.set(5, D, "后尺读数1");
  w.set(5, E, "后尺读数2");
  w.set(5, F, "高差之差(mm)");
  w.merge(5, F, 8, F);
  w.set(5, G, "后视点");
  w.set(5, H, "备注");
  w.merge(5, H, 8, H);
  w.set(6, B, "前距1");
  w.set(6, C, "前距2");
  w.set(6, D, "前尺读数1");
  w.set(6, E, "前尺读数2");
  w.set(6, G, "高差(m)");
  w.merge(6, G, 7, G);
  w.set(7, B, "视距差(m)");
  w.set(7, C, "累计差(m)");
  w.set(7, D, "高差1(m)");
  w.set(7, E, "高差2(m)");
  w.set(8, B, "累计距离(m)");
  w.set(8, D, "累计高差(m)");
  w.set(8, G, "前视点");
  w.border(1, A, 8, H);
}

struct runningSums {
  double distDiff = 0.0;
  double dist = 0.0;
  double dh = 0.0;
};

void writeStation(sheetWriter& w, int i, const tlevelStation& s, runningSums& sums) {
  // Rows 1 to 8 hold the header, so station i of the page takes rows 9+4i to 12+4i; i = 2 gives
  // rows 17 to 20.
  const int r = 9 + 4 * i;
  // Back minus fore sight distance, averaged over the two readings: back 30.1 and 30.3 with fore
  // 29.9 and 30.1 give (60.4 − 60.0)/2 = 0.20.
  const double dd = (s.distback + s.distBack2 - s.distfore - s.distFore2) / 2.0;
  // Side sights are shown but are not part of the line's running sums.
  if (!s.ofBranchLine) {
    sums.distDiff += dd;
    sums.dist += s.distback + s.distfore;
    sums.dh += s.diffH;
  }
  w.set(r, A, fmtNum(12, 0, s.stnSerial));
  w.merge(r, A, r + 3, A);
  w.set(r, B, dist(s.distback));
  w.set(r, C, dist(s.distBack2));
  w.set(r, D, reading(s.readBack));
  w.set(r, E, reading(s.readBack2));
  // The difference between the two height differences in millimetres: readings 1.50000/1.20000 and
  // 1.50010/1.20000 give (0.3 − 0.3001)·1000 = −0.10 mm.
  w.set(r, F, fmtNum(16, 2, ((s.readBack - s.readFore) - (s.readBack2 - s.readfore2)) * 1000.0));
  w.set(r, G, s.backName);
  w.set(r + 1, B, dist(s.distfore));
  w.set(r + 1, C, dist(s.distFore2));
  w.set(r + 1, D, reading(s.readFore));
  w.set(r + 1, E, reading(s.readfore2));
  w.set(r + 1, G, reading(s.diffH));
  w.merge(r + 1, G, r + 2, G);
  w.set(r + 2, B, dist(dd));
  w.set(r + 2, C, dist(sums.distDiff));
  w.set(r + 2, D, reading(s.readBack - s.readFore));
  w.set(r + 2, E, reading(s.readBack2 - s.readfore2));
  w.set(r + 3, B, "累计距离");
  w.set(r + 3, C, dist(sums.dist));
  w.set(r + 3, D, "累计高差");
  w.set(r + 3, E, reading(sums.dh));
  w.set(r + 3, G, s.foreName);
  w.merge(r, H, r + 3, H);
  w.border(r, A, r + 3, H);
}

}  // namespace

std::string TfieldBookSheet::cell(int row, int col) const {
  const auto it = cells.find({row, col});
  return it == cells.end() ? std::string() : it->second;
}

std::vector<TfieldBookSheet> buildFieldBook(const TlevelLineS& lines, const levelOutParam& param,
                                            bool forDocument) {
  std::vector<TfieldBookSheet> sheets;
  int k = 0;
  for (const TlevelLine& line : lines) {
    const std::size_t total = line.stndata.size();
    // A positive stnsumPerpage is the page size. Otherwise the whole line goes on one page, with a
    // size of at least 1 so the loop below advances.
    const std::size_t per = param.stnsumPerpage > 0 ? static_cast<std::size_t>(param.stnsumPerpage)
                                                    : std::max<std::size_t>(total, 1);
    // Declared outside the page loop, so the accumulated distance, distance difference and height
    // difference continue on the next page of the same line.
    runningSums sums;
    // The extra condition gives a line without stations one page holding only the header; the
    // break below ends that loop.
    for (std::size_t first = 0; first < total || (first == 0 && total == 0); first += per) {
      // k grows only at a page break inside a line, so the first page of the next line shares the
      // previous page's number; 15 stations at 7 a page give k, k+1, k+2.
      if (first > 0) ++k;
      // The last page takes what is left: 15 stations at 7 a page give 7, 7 and 1.
      const std::size_t count = std::min(per, total - first);
      TfieldBookSheet sheet;
      sheet.name = line.startName + "~" + line.endName + "_" + fmtNum(12, 0, k);
      // Eight header rows plus four rows per station on this page.
      sheet.rows = 8 + 4 * static_cast<int>(count);
      sheetWriter w(sheet);
      writeHeader(w, line, param, forDocument);
      for (std::size_t i = 0; i < count; ++i)
        writeStation(w, static_cast<int>(i), line.stndata[first + i], sums);
      sheets.push_back(std::move(sheet));
      if (total == 0) break;
    }
  }
  return sheets;
}

}  // namespace kvt
