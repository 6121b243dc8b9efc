// kvtc table: tables saved in the table file form.
//
//   kvtc table export TABLE.xml [--xlsx OUT.xlsx] [--docx OUT.docx]
//
// Writes the table's visible columns as a workbook (one sheet named after the table, or after
// the file when the table has no name; titles in the first row, numbers as numbers, borders
// round the block) and/or as a document (that name as a bold centred caption over a bordered
// table). Each file written is printed on its
// own line. A table file that cannot be read is an input error (exit 2); a file that cannot be
// written is reported on standard error with exit status 1.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_verbs.h"
#include "office/table_office.h"
#include "storage/table_xml.h"

namespace kvt::cli {

constexpr Option kTableExportOptions[] = {
    {"xlsx", "OUT.xlsx", "", "", "workbook to write (one of --xlsx, --docx required)"},
    {"docx", "OUT.docx", "", "", "document to write"},
};
const Options tableExportOptions{kTableExportOptions};

int tableExport(const std::vector<std::string>& argv) {
  const Args a = parseArgs(argv, tableExportOptions);
  if (a.positional.size() != 1) throw UsageError("expected one TABLE.xml");
  if (!a.has("xlsx") && !a.has("docx"))
    throw UsageError("expected --xlsx OUT.xlsx or --docx OUT.docx");
  for (const char* out : {"xlsx", "docx"})
    if (a.has(out)) refuseSameFile(a.positional[0], a.value(out));
  if (a.has("xlsx") && a.has("docx"))
    refuseSameFile(a.value("xlsx"), a.value("docx"), "the --xlsx file");
  kvt::Table table;
  try {
    kvt::loadTableFile(a.positional[0], table);
  } catch (const std::exception& e) {
    const std::string why = e.what();
    throw UsageError(why.rfind(a.positional[0], 0) == 0 ? why : a.positional[0] + ": " + why);
  }
  // The sheet and the caption take the table's name, or the file's when it has none.
  if (table.name().empty()) {
    const std::u8string stem =
        std::filesystem::path(std::u8string(a.positional[0].begin(), a.positional[0].end()))
            .stem()
            .u8string();
    table.setName(std::string(stem.begin(), stem.end()));
  }
  int status = exitOk;
  auto write = [&](const std::string& option, void (*fn)(const kvt::Table&, const std::string&)) {
    if (!a.has(option)) return;
    const std::string out = a.value(option);
    try {
      fn(table, out);
      std::cout << out << '\n';
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      status = exitFailed;
    }
  };
  write("xlsx",
        [](const kvt::Table& t, const std::string& out) { kvt::office::tableToXlsxFile(t, out); });
  write("docx",
        [](const kvt::Table& t, const std::string& out) { kvt::office::tableToDocxFile(t, out); });
  return status;
}

}  // namespace kvt::cli
