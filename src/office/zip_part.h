// What the two appenders to other programs' packages (a workbook, a document) share: the zip
// handle, the reading of one part, and the local name of an XML element.
#pragma once

#include <zip.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "office/office_sink.h"

namespace kvt::office::detail {

struct ZipCloser {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The text of the part `name`, or nothing when the package has no such part. A part too large
// for a package we change (over 256 MB) or one that does not read throws OfficeError with
// fault(why), the caller's sentence naming the file.
template <class Fault>
std::optional<std::string> readZipPart(zip_t* z, const std::string& name, const Fault& fault) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(z, name.c_str(), 0, &st) != 0) return std::nullopt;
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > (256u << 20))
    throw OfficeError(fault(name + " 过大"));
  zip_file_t* f = zip_fopen(z, name.c_str(), 0);
  if (!f) throw OfficeError(fault(name + " 无法读取"));
  std::string data(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  if (got != static_cast<zip_int64_t>(st.size)) throw OfficeError(fault(name + " 无法读取"));
  return data;
}

// An element's name without its namespace prefix.
inline std::string_view localName(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

}  // namespace kvt::office::detail
