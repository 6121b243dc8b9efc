// libFuzzer target: any bytes given to the container splitter either fail with ProjectError or
// split into parts that tile the whole input; each part read as a table never crashes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "storage/project_file.h"
#include "storage/table_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<kvt::PartSpan> spans;
  try {
    spans = kvt::splitProject(bytes, "fuzz");
  } catch (const kvt::ProjectError&) {
    return 0;
  }
  std::uint64_t offset = 0;
  for (const kvt::PartSpan& s : spans) {
    if (s.offset != offset) __builtin_trap();
    offset += s.length + 4;
  }
  if (offset != size) __builtin_trap();
  for (const kvt::PartSpan& s : spans) {
    try {
      kvt::tableFromXml(bytes.substr(s.offset, s.length), nullptr, "fuzz");
    } catch (const std::exception&) {}
  }
  return 0;
}
