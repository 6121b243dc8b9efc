#include "gnss/gps_batch_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "foundations/fields.h"
#include "foundations/numtext.h"
#include "foundations/utf8.h"
#include "office/office_sink.h"
#include "storage/rounding.h"

namespace kvt {

std::string gpsReportSpec(std::string_view tableName) {
  // What the display rounding leaves open, per table.
  static const std::pair<const char*, const char*> kMore[] = {
      {"vct", "dxx:6;dyy:6;dzz:6;dxy:6;dxz:6;dyz:6;S:4;Tv:1"},
      {"vct2d", "dxx:6;dyy:6;dxy:6"},
      {"closure", "ppm:2"},
      {"compare", "relpre:0"},
      {"compDA", "Sd:4;Sc:4;ds:1;Ad:6;Ac:6;da:2;relpre:0;dxd:4;dyd:4;dxc:4;dyc:4;ddx:1;ddy:1"},
      {"gDA", "K:-3"},
      {"cDA", "K:-3"}};
  std::string spec = gpsRoundingSpec(tableName);
  for (const auto& [name, more] : kMore)
    if (sameText(name, tableName)) spec += (spec.empty() ? "" : ";") + std::string(more);
  return spec;
}

Table gpsReportTable(const Table& t, bool asText) {
  const std::string spec = gpsReportSpec(t.name());
  std::vector<Field> fields;
  std::vector<int> from;
  std::vector<std::optional<int>> decimals;
  for (int f = 0; f < t.fieldCount(); ++f) {
    const Field& src = t.field(f);
    if (!src.visible) continue;
    Field out = src;
    const std::optional<int> dec =
        src.type == FieldType::Real ? roundingDecimalsOf(spec, src.name) : std::optional<int>();
    if (src.type == FieldType::Boolean || (src.type == FieldType::Real && asText)) {
      out.type = FieldType::String;
      out.size = 0;
    }
    fields.push_back(out);
    from.push_back(f);
    decimals.push_back(dec);
  }
  Table out(t.name(), fields);
  for (int r = 0; r < t.rowCount(); ++r) {
    std::vector<Value> row;
    for (std::size_t c = 0; c < from.size(); ++c) {
      const Value& v = t.cell(r, from[c]);
      if (const bool* b = std::get_if<bool>(&v)) {
        row.emplace_back(std::string(*b ? "是" : "否"));
      } else if (const double* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) {
          row.emplace_back(std::monostate{});
        } else if (decimals[c]) {
          const int n = *decimals[c];
          const double rounded = roundTo(n, *d);
          if (asText)
            row.emplace_back(fmtNum(1, std::max(n, 0), rounded));
          else
            row.emplace_back(rounded);
        } else if (asText) {
          row.emplace_back(fmtNumTrim(*d));
        } else {
          row.emplace_back(*d);
        }
      } else {
        row.push_back(v);
      }
    }
    out.appendStoredRow(row);
  }
  return out;
}

office::TExportResult writeBatchReportFile(TGPSDM& dm, const TbatchParts& p,
                                           const std::vector<std::string>& runLines,
                                           const std::string& path) {
  office::TExportResult r;
  const bool excel = path.size() >= 5 && upperAscii(path.substr(path.size() - 5)) == ".XLSX";
  try {
    int parts = 0;
    if (excel) {
      office::TWorkbook book;
      parts = batchReport(dm, p, runLines, book);
      if (parts > 0) office::writeXlsx(book, path);
    } else {
      office::TDocument doc;
      parts = batchReport(dm, p, runLines, doc);
      if (parts > 0) office::writeDocx(doc, path);
    }
    r.ok = true;
    if (parts > 0) r.file = path;
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

}  // namespace kvt
