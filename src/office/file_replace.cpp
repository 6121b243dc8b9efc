#include "office/file_replace.h"

#include <fstream>
#include <system_error>

#include "office/office_sink.h"

namespace kvt::office {

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string tempNameFor(const std::string& path) { return path + ".kvt-part"; }

void replaceWithTemp(const std::string& temp, const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(fsPath(path), ec);
  if (std::filesystem::is_directory(st)) {
    dropTemp(temp);
    throw OfficeError("不能写入文件 " + path + "：是一个文件夹，不是文件");
  }
  if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
    // A device or a pipe (/dev/stdout) is written in place, never renamed over.
    bool ok = false;
    {
      std::ifstream in(fsPath(temp), std::ios::binary);
      std::ofstream out(fsPath(path), std::ios::binary);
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
  std::filesystem::rename(fsPath(temp), fsPath(path), ec);
  if (ec) {
    dropTemp(temp);
    throw OfficeError("不能写入文件 " + path + "：" + ec.message());
  }
}

void dropTemp(const std::string& temp) {
  std::error_code ec;
  std::filesystem::remove(fsPath(temp), ec);
}

}  // namespace kvt::office
