#include "office/file_replace.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "foundations/files.h"
#include "office/office_sink.h"

namespace kvt::office {

namespace fs = std::filesystem;

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string tempNameFor(const std::string& path) {
  try {
    const std::string landing = resolveSaveTarget(path);
    std::error_code ec;
    const fs::file_status st = fs::status(fsPath(landing), ec);
    if (fs::is_directory(st))
      throw OfficeError("不能写入文件 " + path + "：是一个文件夹，不是文件");
    // A device or a pipe gets its bytes copied from a temporary file of the system's own.
    if (fs::exists(st) && !fs::is_regular_file(st)) return newTempFile({}, "~kvt", {});
    // Beside the file, named as every save's temporary file, so the next save removes what a
    // cut-off one left.
    return newSaveTempFile(landing);
  } catch (const OfficeError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw OfficeError(e.what());
  }
}

void replaceWithTemp(const std::string& temp, const std::string& path) {
  std::string landing;
  try {
    landing = resolveSaveTarget(path);
  } catch (const std::runtime_error& e) {
    dropTemp(temp);
    throw OfficeError(e.what());
  }
  std::error_code ec;
  const fs::file_status st = fs::status(fsPath(landing), ec);
  if (fs::is_directory(st)) {
    dropTemp(temp);
    throw OfficeError("不能写入文件 " + path + "：是一个文件夹，不是文件");
  }
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    // A device or a pipe (/dev/stdout) is written in place, never renamed over.
    bool ok = false;
    {
      std::ifstream in(fsPath(temp), std::ios::binary);
      std::ofstream out(fsPath(landing), std::ios::binary);
      if (in && out) {
        out << in.rdbuf();
        out.flush();
        ok = static_cast<bool>(out);
      }
    }
    dropTemp(temp);
    if (!ok) throw OfficeError("不能写入文件 " + path);
    return;
  }
  keepFileAttributes(landing, temp);
  fs::rename(fsPath(temp), fsPath(landing), ec);
  if (ec) {
    dropTemp(temp);
    throw OfficeError("不能写入文件 " + path + "：" + ec.message());
  }
}

void dropTemp(const std::string& temp) {
  std::error_code ec;
  fs::remove(fsPath(temp), ec);
}

}  // namespace kvt::office
